// The tool-attribute host: process-wide registries that resolve function names held in attribute metadata.
#pragma once

#include <toolattributes/basetoolattr.h>

#include <functional>

class CBufferString;
class KeyValues3;

using ToolAttrLeafChoiceFn_t =
	std::function<void(const HToolAttrTableInstance&, const IBaseToolAttr*, CUtlVector<ToolAttrGenericChoice_t>*)>;
// Whether value equals defaultValue for the attribute's purpose.
using ToolAttrDefaultTestFn_t = std::function<bool(const KeyValues3& defaultValue, const KeyValues3& value)>;
using ToolAttrStateFn_t = std::function<bool(const HToolAttrTableInstance&, const IBaseToolAttr*)>;
using ToolAttrAlertFn_t = std::function<void(const HToolAttrTableInstance&, const IBaseToolAttr*, CUtlString*)>;
using LeafChoiceProviderFn_t = void (*)(CUtlVector<LeafPropertyChoice_t>*);

class IToolAttrHost
{
public:
	virtual void GetLeafChoices(const char* name, const HToolAttrTableInstance& instance, const IBaseToolAttr* attribute,
		CUtlVector<ToolAttrGenericChoice_t>* out) = 0;

protected:
	~IToolAttrHost() = default;
};

class CToolAttrHost final : public IToolAttrHost
{
public:
	CToolAttrHost();
	~CToolAttrHost();
	CToolAttrHost(const CToolAttrHost&) = delete;
	CToolAttrHost& operator=(const CToolAttrHost&) = delete;

	void GetLeafChoices(const char* name, const HToolAttrTableInstance& instance, const IBaseToolAttr* attribute,
		CUtlVector<ToolAttrGenericChoice_t>* out) override;

	// Registers under a fresh name "Anon_<n>!<text>" (n = 0, 2, 4, ...) and returns it in outName.
	const char* RegisterLeafChoiceFunction(CBufferString* outName, const char* text, ToolAttrLeafChoiceFn_t&& function);
	// The first registration of a name stays.
	void RegisterDefaultTestFunction(const char* name, ToolAttrDefaultTestFn_t&& function);

	// The registered function, or a shared one without target. Names compare ignoring case.
	const ToolAttrLeafChoiceFn_t& FindLeafChoiceFunction(const char* name) const;
	const ToolAttrDefaultTestFn_t& FindDefaultTestFunction(const char* name) const;
	const ToolAttrStateFn_t& FindStateFunction(const char* name) const;
	const ToolAttrAlertFn_t& FindAlertFunction(const char* name) const;

private:
	template <class Fn>
	class CRegistry;
	CRegistry<ToolAttrLeafChoiceFn_t>* m_pLeafChoices;
	CRegistry<ToolAttrDefaultTestFn_t>* m_pDefaultTests;
	CRegistry<ToolAttrStateFn_t>* m_pStates;
	CRegistry<ToolAttrAlertFn_t>* m_pAlerts;
};

// Made on first use (thread-safe), destroyed at exit.
CToolAttrHost* GetToolAttrHost();

// Wraps a plain provider into the leaf-choice form: its choices are appended to the caller's list.
ToolAttrLeafChoiceFn_t CreateLeafChoiceWrapperThunk(LeafChoiceProviderFn_t function);

// Free-function forms of the host's registries.
const char* RegisterLeafChoiceFunction(CBufferString* outName, const char* text, ToolAttrLeafChoiceFn_t&& function);
void RegisterDefaultTestFunction(const char* name, ToolAttrDefaultTestFn_t&& function);
const ToolAttrLeafChoiceFn_t& FindLeafChoiceFunction(const char* name);
const ToolAttrDefaultTestFn_t& FindDefaultTestFunction(const char* name);
const ToolAttrStateFn_t& FindStateFunction(const char* name);
const ToolAttrAlertFn_t& FindAlertFunction(const char* name);

// Stand-ins for the particle inputs' default tests until the particle library registers its own: each answers
// whether the two values are equal as KeyValues3. Registering is idempotent; an earlier registration of a name
// (the particle library's) stays.
void RegisterParticleDefaultTestStandIns();
