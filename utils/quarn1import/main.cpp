// The importer's entry point.
#include "importermain.h"

int main(int argc, char** argv) { return RunImporterProcess(argc, argv); }
