// Former home of the entity node bases and the editor helper: the helper base lives in basehelper.h and the entity
// I/O node in mapentityionode.h; kept for the files that include it.
#pragma once

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnode.h>
