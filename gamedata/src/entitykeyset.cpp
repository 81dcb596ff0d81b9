/*
 * Holds an entity's keys in two KV3 tables, one for plain values and one for attributes, that live
 * in a KV3 context. The context is the one given at construction, the provider's shared one or one
 * of its own, the last two being set up at the first write. The destructor undoes just what was
 * set up: it deletes its own context, or else hands back the two tables and then ends its use of
 * the shared one.
 */
#include <gamedata/entitykeyset.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

namespace
{
IEntityKeySetContextProvider* g_pContextProvider = nullptr;
} // namespace

void SetEntityKeySetContextProvider(IEntityKeySetContextProvider* provider)
{
	g_pContextProvider = provider;
}

IEntityKeySetContextProvider* GetEntityKeySetContextProvider()
{
	return g_pContextProvider;
}

CEntityKeySet::CEntityKeySet(CKeyValues3Context* context, uint8 contextKind) : m_nContextKind(contextKind)
{
	if (context)
	{
		m_pContext = context;
		// Only the provider's own context is counted as a shared use. The flag remembers it, so
		// the destructor ends that use once and not for some other context.
		if (g_pContextProvider && context == g_pContextProvider->GetSharedContext())
		{
			g_pContextProvider->AddSharedContextUser();
			m_bCountedAsUser = true;
		}
		m_pValues = m_pContext->AllocValue(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
		m_pAttributes = m_pContext->AllocValue(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
		return;
	}
	// Without a provider there is nothing to share, so the kind is settled now while the context
	// itself waits for the first write.
	if (!g_pContextProvider)
		m_nContextKind = CONTEXT_OWN;
}

CEntityKeySet::~CEntityKeySet()
{
	for (IEntityKeySetReference* object : m_References)
		object->ReleaseReference();
	m_References.RemoveAll();
	if (m_pContext)
	{
		if (m_bOwnsContext)
			delete m_pContext;
		else
		{
			// The two tables go back while this object still counts as a user of the shared
			// context; ending the use first could leave them without it.
			m_pContext->ReleaseValue(m_pValues);
			m_pContext->ReleaseValue(m_pAttributes);
			if (m_bCountedAsUser && g_pContextProvider)
				g_pContextProvider->ReleaseSharedContextUser();
		}
	}
	m_pContext = nullptr;
	m_pValues = m_pAttributes = nullptr;
	m_Entries.RemoveAll();
}

void CEntityKeySet::EnsureContext()
{
	if (m_pContext)
		return;
	if (m_nContextKind != CONTEXT_OWN && g_pContextProvider && g_pContextProvider->GetSharedContext())
	{
		m_pContext = g_pContextProvider->GetSharedContext();
		g_pContextProvider->AddSharedContextUser();
		m_bCountedAsUser = true;
	}
	else
	{
		m_nContextKind = CONTEXT_OWN;
		m_pContext = new CKeyValues3Context(true);
		m_bOwnsContext = true;
	}
	m_pValues = m_pContext->AllocValue(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
	m_pAttributes = m_pContext->AllocValue(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
}

// Finds or makes a key, keeping the rule that a name is in one of the two tables only. If "health"
// is a plain value and is asked for as an attribute, a warning is printed and the result is null.
// Null also comes back while the set is locked or when there is no name, so callers have to test
// it.
KeyValues3* CEntityKeySet::FindOrCreate(const char* name, bool attribute)
{
	if (m_nLockCount > 0 || !name)
		return nullptr;
	EnsureContext();
	const KV3MemberName_t member(name);
	KeyValues3* inValues = m_pValues->FindMemberNoHint(member, nullptr);
	// The attributes are searched only when the values lack the name, so at most one of the two
	// pointers is set below.
	KeyValues3* inAttributes = inValues ? nullptr : m_pAttributes->FindMemberNoHint(member, nullptr);
	if (!inValues && !inAttributes)
		return (attribute ? m_pAttributes : m_pValues)->FindOrCreateMember(member);
	if (attribute ? inAttributes != nullptr : inValues != nullptr)
		return attribute ? inAttributes : inValues;
	Warning("Inconsistent treatment of '%s' (existing key is %s)!\n", name, inAttributes ? "an attr" : "NOT an attr");
	return nullptr;
}

void CEntityKeySet::SetStringReference(KeyValues3* value, const char* text)
{
	if (!value)
		return;
	EnsureContext();
	// The value stores a pointer to outside text, so the text is interned in the context first and
	// the caller's buffer may go away afterwards.
	value->SetStringExternal(m_pContext->InternString(text ? text : ""), KV3_SUBTYPE_STRING);
}

// Takes a reference that the destructor gives back. An object passed twice is held, and later
// released, twice.
void CEntityKeySet::HoldReference(IEntityKeySetReference* object)
{
	if (!object)
		return;
	object->AddReference();
	m_References.AddToTail(object);
}

void WriteKV3AsKeyValuesText(KeyValues* block, const char* keyName, const KeyValues3& value)
{
	if (!block || !keyName)
		return;
	CUtlString text;
	CUtlString error;
	// A failed conversion still writes the key, with an empty text, and the error is dropped.
	if (!SaveKV3Text_ToString(g_KV3Format_Generic, &value, &error, &text))
		text.Set("");
	block->SetString(keyName, text.Get());
}
