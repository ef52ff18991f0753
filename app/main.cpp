// Entry point of Tavrimo.
#include "app/app_shell.h"

int main(int argc, char** argv) { tavrimo::RunApplication(argc, argv); }
