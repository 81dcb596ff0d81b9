#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/modelhelper.h>
