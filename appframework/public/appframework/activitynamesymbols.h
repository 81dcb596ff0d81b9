// Model-activity names, interned once for the process (case-sensitive).
#pragma once

#include <plinth0/utlsymbol.h>

CUtlSymbolTable& ActivityNameSymbols();
