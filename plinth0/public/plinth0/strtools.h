// Every Z_* string, path, file and maths function.
#pragma once

#include <plinth0/errorlistener.h>
#include <plinth0/strtools_file.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_math.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
