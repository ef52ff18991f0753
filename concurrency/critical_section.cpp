// The critical section on a recursive mutex: each operation is the single lock call.
#include "concurrency/critical_section.h"

namespace tavrimo {

void CriticalSection::Enter() { section_.lock(); }

void CriticalSection::Leave() { section_.unlock(); }

int CriticalSection::TryEnter() { return section_.try_lock() ? 1 : 0; }

}  // namespace tavrimo
