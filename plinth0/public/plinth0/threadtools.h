// Threads and synchronisation: every primitive in one include.
#pragma once

#include <plinth0/crossprocessmutex.h>
#include <plinth0/threadevent.h>
#include <plinth0/threadid.h>
#include <plinth0/threadmutex.h>
