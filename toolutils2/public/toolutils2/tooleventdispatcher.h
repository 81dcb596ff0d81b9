// Tool events: plain payload records named by their type, broadcast through a dispatcher to the listeners of each
// event type and then to child dispatchers. Event types are keyed by the string token of their name.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

// A name with its string token, token first. The text is not copied.
struct StringTokenPair_t
{
	CUtlStringToken m_Token;
	const char* m_pszText = nullptr;
};

// A name with its string token, text first. The text is not copied.
struct TextTokenPair_t
{
	const char* m_pszText = nullptr;
	CUtlStringToken m_Token;
};

// The token is the case-blind string token of the text (0 for null and ""); the pointer is kept as given.
void MakeStringTokenPair(StringTokenPair_t* out, const char* text);
void MakeTextTokenPair(TextTokenPair_t* out, const char* text);

// The key of one event type: its name and the name's token. Keys compare by token only.
using ToolEventIdentity_t = TextTokenPair_t;

inline ToolEventIdentity_t MakeToolEventIdentity(const char* name)
{
	ToolEventIdentity_t key;
	MakeTextTokenPair(&key, name);
	return key;
}

// An event payload type declares its key with this macro inside the record; the key is made once, on first use,
// under the runtime's thread-safe initialisation of function statics.
#define DECLARE_TOOL_EVENT(typeName)                                                                                   \
	static const ToolEventIdentity_t& GetToolEventIdentity()                                                           \
	{                                                                                                                  \
		static const ToolEventIdentity_t s_Identity = MakeToolEventIdentity(#typeName);                               \
		return s_Identity;                                                                                             \
	}

using ToolEventCallback_t = void (*)(void* object, const void* payload);

// Equal when both members are equal; one pair may be registered more than once.
struct ToolEventListener_t
{
	void* m_pObject = nullptr;
	// Null only for a removed slot not dropped yet; such slots are skipped by dispatches and never handed out by
	// GetListeners outside a dispatch.
	ToolEventCallback_t m_pfnCallback = nullptr;

	bool operator==(const ToolEventListener_t& other) const
	{
		return m_pObject == other.m_pObject && m_pfnCallback == other.m_pfnCallback;
	}
};

// Where each listener pair of an entry sits; kept by the dispatcher.
struct ToolEventListenerSlots_t;

// One per event type ever looked up in a dispatcher.
struct ToolEventEntry_t
{
	ToolEventEntry_t() = default;
	~ToolEventEntry_t();
	ToolEventEntry_t(const ToolEventEntry_t&) = delete;
	ToolEventEntry_t& operator=(const ToolEventEntry_t&) = delete;

	ToolEventIdentity_t m_Key;
	CUtlVector<ToolEventListener_t> m_Listeners;
	// Set while a dispatch walks the listeners.
	uint8 m_bDispatching = 0;
	// Emptied slots not dropped yet. A removal empties its slot and the slots are dropped together once they are
	// many, so that n listeners leaving one by one do not shift the list n times.
	int m_nEmptySlots = 0;
	// The slots of each listener pair, first slot first; owned.
	ToolEventListenerSlots_t* m_pSlots = nullptr;
};

class CToolEventDispatcher;
struct ToolEventLifetimeSlots_t;

// Told when a dispatcher goes away, before anything of it is freed.
class IToolEventDispatcherLifetimeListener
{
public:
	virtual void OnToolEventDispatcherDestroyed(CToolEventDispatcher* dispatcher) = 0;

protected:
	~IToolEventDispatcherLifetimeListener() = default;
};

class CToolEventDispatcher
{
public:
	CToolEventDispatcher() = default;
	// Tells every lifetime listener (in order), then frees the entries.
	~CToolEventDispatcher();
	CToolEventDispatcher(const CToolEventDispatcher&) = delete;
	CToolEventDispatcher& operator=(const CToolEventDispatcher&) = delete;

	// The first entry with the key's token; a new empty one is appended when there is none.
	ToolEventEntry_t* FindOrCreateEntry(const ToolEventIdentity_t& key);
	void GetListeners(const ToolEventIdentity_t& key, const ToolEventListener_t** listeners, int* count);
	void GetChildDispatchers(CToolEventDispatcher* const** children, int* count) const;
	int GetEntryCount() const { return m_Entries.Count(); }
	const ToolEventEntry_t* GetEntry(int i) const { return m_Entries[i]; }

	// Appended at the end, duplicates included. A listener added while its event is dispatched hears the next one.
	void AddListener(const ToolEventIdentity_t& key, const ToolEventListener_t& listener);
	// Removes the first equal listener, keeping the order of the rest. A listener removed while its event is
	// dispatched is not called any more by that dispatch.
	void RemoveListener(const ToolEventIdentity_t& key, const ToolEventListener_t& listener);

	// Lifetime listeners are kept once each; removal moves the last one into the gap.
	void AddLifetimeListener(IToolEventDispatcherLifetimeListener* listener);
	void RemoveLifetimeListener(IToolEventDispatcherLifetimeListener* listener);
	int GetLifetimeListenerCount() const { return m_LifetimeListeners.Count(); }
	IToolEventDispatcherLifetimeListener* GetLifetimeListener(int i) const { return m_LifetimeListeners[i]; }

	// The dispatchers every event is passed on to after this one's own listeners, in order.
	void AddChildDispatcher(CToolEventDispatcher* child);
	void RemoveChildDispatcher(CToolEventDispatcher* child);

	template <typename T>
	void AddListener(void (*callback)(void* object, const T* payload), void* object)
	{
		AddListener(T::GetToolEventIdentity(), ToolEventListener_t{object, reinterpret_cast<ToolEventCallback_t>(callback)});
	}
	template <typename T>
	void RemoveListener(void (*callback)(void* object, const T* payload), void* object)
	{
		RemoveListener(T::GetToolEventIdentity(),
			ToolEventListener_t{object, reinterpret_cast<ToolEventCallback_t>(callback)});
	}
	template <typename T>
	void DispatchEvent(const T* payload)
	{
		Dispatch(T::GetToolEventIdentity(), payload);
	}

	// Calls the key's listeners in order, then dispatches through every child dispatcher in order.
	void Dispatch(const ToolEventIdentity_t& key, const void* payload);

private:
	CUtlVector<ToolEventEntry_t*> m_Entries;
	CUtlVector<CToolEventDispatcher*> m_Children;
	CUtlVector<IToolEventDispatcherLifetimeListener*> m_LifetimeListeners;
	// The slot of each lifetime listener, so that joining and leaving do not walk the list; owned.
	ToolEventLifetimeSlots_t* m_pLifetimeSlots = nullptr;
};
