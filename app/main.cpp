// Entry point of Tavrimo.
#include "app/app_shell.h"
#include "cli/cli_main.h"
#include "cli/command_line.h"

int main(int argc, char** argv) {
  // With any option the command line runs, with no window system: no application object is made for it.
  if (tavrimo::WantsCommandLine(argc, argv)) tavrimo::EndProcess(tavrimo::RunCommandLine(argc, argv));
  tavrimo::RunApplication(argc, argv);
}
