/*
 * Keeps callbacks in four registries, one per callback type, to be fetched by name. The host owns
 * the registries, and the free functions at the end forward to one shared host. A lookup returns a
 * reference: an unknown name gives an empty function, which the caller must test before calling.
 * Leaf choice functions get a generated unique name, while a default test keeps the first function
 * registered under its name.
 */
#include <gamedata/toolattrhost.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlsymbol.h>

// Symbol ids from m_Names index m_Functions directly. Each function is its own heap object, so
// growing the vector does not move it, and a reference from Find stays valid until that name is
// added again or the registry is destroyed.
template <class Fn>
class CToolAttrHost::CRegistry
{
public:
	CRegistry() : m_Names(0, 32, true) { m_Functions.EnsureCapacityExact(32); }
	~CRegistry()
	{
		for (Fn* function : m_Functions)
			delete function;
	}

	bool Has(const char* name) const { return Lookup(name) != nullptr; }

	void Add(const char* name, Fn&& function)
	{
		const CUtlSymbol symbol = m_Names.AddString(name);
		const int index = int(UtlSymId_t(symbol));
		// Slots up to the new id are filled with null so that the index exists: with 3 slots and
		// id 5, three are added. The delete below then drops an earlier function of the same name,
		// or does nothing on null.
		while (m_Functions.Count() <= index)
			m_Functions.AddToTail(nullptr);
		delete m_Functions[index];
		m_Functions[index] = new Fn(std::move(function));
	}

	const Fn& Find(const char* name) const
	{
		const Fn* found = Lookup(name);
		return found ? *found : Empty();
	}

private:
	const Fn* Lookup(const char* name) const
	{
		const CUtlSymbol symbol = m_Names.Find(name ? name : "");
		if (!symbol.IsValid())
			return nullptr;
		const int index = int(UtlSymId_t(symbol));
		return index < m_Functions.Count() ? m_Functions[index] : nullptr;
	}

	// One empty function per callback type, living until program exit, lets Find return a
	// reference on a miss.
	static const Fn& Empty()
	{
		static const Fn s_Empty;
		return s_Empty;
	}

	CUtlSymbolTable m_Names;
	CUtlVector<Fn*> m_Functions;
};

CToolAttrHost::CToolAttrHost()
	: m_pLeafChoices(new CRegistry<ToolAttrLeafChoiceFn_t>()), m_pDefaultTests(new CRegistry<ToolAttrDefaultTestFn_t>()),
	  m_pStates(new CRegistry<ToolAttrStateFn_t>()), m_pAlerts(new CRegistry<ToolAttrAlertFn_t>())
{
}

// CRegistry is complete only in this file, so the deletes must be here for its destructor to run.
CToolAttrHost::~CToolAttrHost()
{
	delete m_pLeafChoices;
	delete m_pDefaultTests;
	delete m_pStates;
	delete m_pAlerts;
}

void CToolAttrHost::GetLeafChoices(const char* name, const HToolAttrTableInstance& instance,
	const IBaseToolAttr* attribute, CUtlVector<ToolAttrGenericChoice_t>* out)
{
	const ToolAttrLeafChoiceFn_t& function = m_pLeafChoices->Find(name);
	if (function)
		function(instance, attribute, out);
}

const char* CToolAttrHost::RegisterLeafChoiceFunction(CBufferString* outName, const char* text,
	ToolAttrLeafChoiceFn_t&& function)
{
	CBufferString local;
	CBufferString& name = outName ? *outName : local;
	name.Set("");
	// Counts up by two until the name is free: two registrations with the text "abc" become
	// "Anon_0!abc" and "Anon_2!abc".
	for (int n = 0;; n += 2)
	{
		name.Format("Anon_%d!%s", n, text ? text : "");
		if (!m_pLeafChoices->Has(name.Get()))
			break;
	}
	m_pLeafChoices->Add(name.Get(), std::move(function));
	// The result points into the caller's buffer. Without outName the function is still
	// registered, but its name is not reported.
	return outName ? outName->Get() : nullptr;
}

void CToolAttrHost::RegisterDefaultTestFunction(const char* name, ToolAttrDefaultTestFn_t&& function)
{
	if (!name || m_pDefaultTests->Has(name))
		return;
	m_pDefaultTests->Add(name, std::move(function));
}

const ToolAttrLeafChoiceFn_t& CToolAttrHost::FindLeafChoiceFunction(const char* name) const
{
	return m_pLeafChoices->Find(name);
}

const ToolAttrDefaultTestFn_t& CToolAttrHost::FindDefaultTestFunction(const char* name) const
{
	return m_pDefaultTests->Find(name);
}

const ToolAttrStateFn_t& CToolAttrHost::FindStateFunction(const char* name) const
{
	return m_pStates->Find(name);
}

const ToolAttrAlertFn_t& CToolAttrHost::FindAlertFunction(const char* name) const
{
	return m_pAlerts->Find(name);
}

// The host is built on the first call, so even a static initialiser in another file finds it
// ready.
CToolAttrHost* GetToolAttrHost()
{
	static CToolAttrHost s_Host;
	return &s_Host;
}

ToolAttrLeafChoiceFn_t CreateLeafChoiceWrapperThunk(LeafChoiceProviderFn_t function)
{
	return [function](const HToolAttrTableInstance&, const IBaseToolAttr*, CUtlVector<ToolAttrGenericChoice_t>* out) {
		CUtlVector<LeafPropertyChoice_t> choices;
		if (function)
			function(&choices);
		if (!out)
			return;
		// Entries already in out are kept, and room for all the new ones is reserved before the
		// loop.
		out->EnsureCapacityExact(out->Count() + choices.Count());
		for (const LeafPropertyChoice_t& choice : choices)
		{
			ToolAttrGenericChoice_t& added = (*out)[out->AddToTail()];
			added.m_sValue = choice.m_sValue;
			added.m_sLabel = choice.m_sLabel;
			added.m_sDescription = choice.m_sDescription;
		}
	};
}

const char* RegisterLeafChoiceFunction(CBufferString* outName, const char* text, ToolAttrLeafChoiceFn_t&& function)
{
	return GetToolAttrHost()->RegisterLeafChoiceFunction(outName, text, std::move(function));
}

void RegisterDefaultTestFunction(const char* name, ToolAttrDefaultTestFn_t&& function)
{
	GetToolAttrHost()->RegisterDefaultTestFunction(name, std::move(function));
}

const ToolAttrLeafChoiceFn_t& FindLeafChoiceFunction(const char* name)
{
	return GetToolAttrHost()->FindLeafChoiceFunction(name);
}

const ToolAttrDefaultTestFn_t& FindDefaultTestFunction(const char* name)
{
	return GetToolAttrHost()->FindDefaultTestFunction(name);
}

const ToolAttrStateFn_t& FindStateFunction(const char* name)
{
	return GetToolAttrHost()->FindStateFunction(name);
}

const ToolAttrAlertFn_t& FindAlertFunction(const char* name)
{
	return GetToolAttrHost()->FindAlertFunction(name);
}

// The four names share one test, equality with the default value. As the first registration wins,
// functions already registered under these names stay, and later ones are ignored.
void RegisterParticleDefaultTestStandIns()
{
	static const char* const s_Names[] = {"CParticleFloatInputDefaultTestFunc", "CParticleVecInputDefaultTestFunc",
		"CParticleTransformInputDefaultTestFunc", "CParticleModelInputDefaultTestFunc"};
	for (const char* name : s_Names)
		RegisterDefaultTestFunction(name,
			[](const KeyValues3& defaultValue, const KeyValues3& value) { return defaultValue.IsEqual(value); });
}
