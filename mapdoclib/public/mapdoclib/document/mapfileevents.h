// The process-wide events of map files: posted on the map file event dispatcher only.
#pragma once

#include <toolutils2/tooleventdispatcher.h>

class CMapRootElement;

struct EventMapFileOpened_t
{
	DECLARE_TOOL_EVENT(EventMapFileOpened_t)
	const char* m_pszPath = nullptr;
};

struct EventMapFileClosed_t
{
	DECLARE_TOOL_EVENT(EventMapFileClosed_t)
	const char* m_pszPath = nullptr;
};

struct EventMapRootElementDestroyed_t
{
	DECLARE_TOOL_EVENT(EventMapRootElementDestroyed_t)
	CMapRootElement* m_pRootElement = nullptr;
};
