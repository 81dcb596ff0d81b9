// Former home of the entity node bases and the editor helper: the helper base lives in basehelper.h, the entity
// I/O node in mapentityionode.h and the game-data node in mapgamedatanode.h; kept for the files that include it.
#pragma once

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnode.h>

// The entity nodes with game-data keys, for the users of this header.
#include <mapdoclib/entities/mapgamedatanode.h>
