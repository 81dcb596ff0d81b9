// Tool events: plain payload records named by their type, broadcast through a dispatcher to the listeners of each
// event type and then to child dispatchers.
#pragma once

#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

// The identity of one event type: its name and the name's string token.
struct ToolEventIdentity_t
{
	CUtlStringToken m_Token;
	const char* m_pszName = nullptr;
};

ToolEventIdentity_t MakeTextTokenPair(const char* name);

// An event payload type declares its identity with this macro inside the record; the identity is made once, on
// first use, under the runtime's thread-safe initialisation of function statics.
#define DECLARE_TOOL_EVENT(typeName)                                                                                   \
	static const ToolEventIdentity_t& GetToolEventIdentity()                                                           \
	{                                                                                                                  \
		static const ToolEventIdentity_t s_Identity = MakeTextTokenPair(#typeName);                                   \
		return s_Identity;                                                                                             \
	}

using ToolEventCallback_t = void (*)(void* context, const void* payload);

// The listeners of each event type of one dispatcher.
class CToolEventMap
{
public:
	struct Listener_t
	{
		ToolEventCallback_t m_pfnCallback = nullptr;
		void* m_pContext = nullptr;
	};
	struct Entry_t
	{
		ToolEventIdentity_t m_Identity;
		CUtlVector<Listener_t> m_Listeners;
		bool m_bDispatching = false;
	};

	~CToolEventMap();

	// The entry of an identity (matched by token and name), or null.
	Entry_t* FindEntry(const ToolEventIdentity_t& identity);
	void AddListener(const ToolEventIdentity_t& identity, ToolEventCallback_t callback, void* context);
	// Removes the first listener with this callback and context; false when there is none.
	bool RemoveListener(const ToolEventIdentity_t& identity, ToolEventCallback_t callback, void* context);

private:
	CUtlVector<Entry_t*> m_Entries;
};

class CToolEventDispatcher
{
public:
	CToolEventMap& GetEventMap() { return m_Map; }
	// The dispatchers that every event is forwarded to after this one's own listeners, in order.
	const CUtlVector<CToolEventDispatcher*>& GetListeners() const { return m_Children; }
	void AddChildDispatcher(CToolEventDispatcher* child);
	void RemoveChildDispatcher(CToolEventDispatcher* child);

	template <typename T>
	void AddListener(void (*callback)(void* context, const T* payload), void* context)
	{
		m_Map.AddListener(T::GetToolEventIdentity(), reinterpret_cast<ToolEventCallback_t>(callback), context);
	}
	template <typename T>
	bool RemoveListener(void (*callback)(void* context, const T* payload), void* context)
	{
		return m_Map.RemoveListener(T::GetToolEventIdentity(), reinterpret_cast<ToolEventCallback_t>(callback), context);
	}

	template <typename T>
	void DispatchEvent(const T* payload)
	{
		Dispatch(T::GetToolEventIdentity(), payload);
	}

	// Calls a copy of the identity's listener list (so listeners added or removed by a callback do not change the
	// walk), then dispatches to every child dispatcher in order.
	void Dispatch(const ToolEventIdentity_t& identity, const void* payload);

private:
	CToolEventMap m_Map;
	CUtlVector<CToolEventDispatcher*> m_Children;
};
