// How a transfer ended, named by what the network did, so that a caller can tell a failure worth another try from
// one that is not.
#pragma once

namespace tavrimo {

// Unlike TransferFailure (the step of the request that failed), this names the cause.
enum class TransferFault {
  kNone,          // an answer arrived whole, whatever its status
  kNoConnection,  // the name did not resolve, or the host refused the connection or could not be reached
  kReset,         // the connection broke before the final answer's headers were in (reset, closed, send failed)
  kTimedOut,      // nothing moved for longer than a phase's time-out, or the connection bound passed
  kCut,           // the final answer's body broke off before its end
  kCancelled,     // the caller's cancel flag was set
  kOther,         // anything else: TLS or certificate, a redirect refused, a piece the sink refused, a setting refused
};

}  // namespace tavrimo
