// Where the main window's events meet the listing and download roads.
#pragma once

#include "util/types.h"

namespace tavrimo {

struct DownloadContext;
class ListingSession;
class MainWindow;
class QtProgram;

// Binds the start button, the hidden browser's events and the menu items of the preview, the downloads and "设置" to
// the core's handlers, each given the ports it uses.
void BindCoreHandlers(MainWindow& window, QtProgram& program);

// The program's listing, made by the first BindCoreHandlers and kept for the program's life.
ListingSession& ProgramListing();
// The downloads' context, made by the first BindCoreHandlers like the listing.
DownloadContext& ProgramDownloadContext();
// The record file in the program's data folder: the saved posts and the follow list.
Text ProgramRecordPath();

}  // namespace tavrimo
