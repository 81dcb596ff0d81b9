// Stored form of the operations: one visitor walks a class's member list for saving, loading and freeing, so
// each class states its members once (VisitMembers) in their stored order.
#pragma once

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/colorgradient.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropoperationrecords.h>
#include <smartprops/smartproptransfer.h>

// Each of the three functors here has an overload per stored member type, so when VisitMembers
// hands over a key and a member, the member's type picks the routine. The bodies generated by
// SMARTPROP_OPERATION_TRANSFER build a functor on the stack and pass it in: Save after the base
// class has saved, Load after LoadEnabled has run, the destructor with the purger. Saver and
// loader borrow the context pointer for that one call. VisitMembers serves all three uses, so a
// new kind of member needs a matching overload in each functor.
struct SmartPropMemberSaver_t
{
	CKV3TransferSaveContext* m_pContext;

	void operator()(const char* name, const CEvaluatedAttribute& attribute) { SaveMemberEvaluatedAttribute(*m_pContext, name, &attribute); }
	// A null text pointer is replaced by "", so SaveMemberString never receives null from here.
	void operator()(const char* name, const CUtlString& text) { m_pContext->SaveMemberString(KV3MemberName_t(name), text.Get() ? text.Get() : ""); }
	void operator()(const char* name, const ApplyColorMode_t& mode)
	{
		// The null pointer is there only for its type, which selects the enum's schema binding.
		// When no member could be created, the mode is skipped.
		if (KeyValues3* member = CreateSmartPropMember(m_pContext, name))
			SaveEnumMember(member, Schema_EnumBinding(static_cast<ApplyColorMode_t*>(nullptr)), int32(mode));
	}
	void operator()(const char* name, const CColorGradient& gradient)
	{
		KeyValues3* member = CreateSmartPropMember(m_pContext, name);
		// Nothing has been pushed yet, so leaving here keeps the context's value stack balanced.
		if (!member)
			return;
		// The member is prepared as a table before it is pushed and before the gradient writes
		// into it.
		m_pContext->PrepareClassTable(member, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
		m_pContext->PushValue(member);
		// A failed depth check skips only the write; the pop below still runs and matches the
		// push.
		if (m_pContext->CheckDepth())
			gradient.SaveToKV3(member);
		m_pContext->PopValue();
		// Once the context reports a failure, the member is reset to null so that no partly
		// written gradient stays in the output.
		if (!m_pContext->IsOk())
			member->SetToNull();
	}
	template <class T>
	void operator()(const char* name, const CUtlVector<T>& list)
	{
		SaveRecordVector<T>(m_pContext, name, list);
	}
};

struct SmartPropMemberLoader_t
{
	CKV3TransferLoadContext* m_pContext;
	// Class defaults that Load fetches once and that every overload passes on with the member's
	// key.
	const KV3TransferScope* m_pDefaults;

	void operator()(const char* name, CEvaluatedAttribute& attribute)
	{
		LoadMemberEvaluatedAttributeWithDefault(*m_pContext, name, attribute, m_pDefaults);
	}
	void operator()(const char* name, CUtlString& text) { LoadSmartPropString(m_pContext, name, m_pDefaults, &text); }
	void operator()(const char* name, ApplyColorMode_t& mode)
	{
		bool pushed;
		// The call sets pushed, and the same flag has to reach EndMember, which closes what was
		// opened here.
		const KeyValues3* value = BeginSmartPropMember(m_pContext, name, m_pDefaults, &pushed);
		// The enum loader yields an integer, hence the cast; the binding is chosen by pointer
		// type, as in the saver.
		mode = ApplyColorMode_t(LoadEnumMember(m_pContext, Schema_EnumBinding(static_cast<ApplyColorMode_t*>(nullptr)), *value));
		m_pContext->EndMember(pushed);
	}
	void operator()(const char* name, CColorGradient& gradient)
	{
		bool pushed;
		const KeyValues3* value = BeginSmartPropMember(m_pContext, name, m_pDefaults, &pushed);
		// PushValue takes a non-const pointer, so constness is cast away for the call; the
		// gradient itself reads through the const pointer.
		m_pContext->PushValue(const_cast<KeyValues3*>(value));
		// If the depth check fails, the gradient keeps the contents it had before the load.
		if (m_pContext->CheckDepth())
			gradient.LoadFromKV3(value);
		// Closing runs in reverse order: the value pushed last comes off before the member is
		// ended.
		m_pContext->PopValue();
		m_pContext->EndMember(pushed);
	}
	template <class T>
	void operator()(const char* name, CUtlVector<T>& list)
	{
		LoadRecordVector<T>(m_pContext, name, m_pDefaults, list);
	}
};

// Runs in the owner's destructor body, while the members are still alive; their own destructors
// follow afterwards.
struct SmartPropMemberPurger_t
{
	// The attribute's destructor is defaulted and does not call Purge, so the owner has to do it
	// here.
	void operator()(const char*, CEvaluatedAttribute& attribute) { attribute.Purge(); }
	// The empty overloads let VisitMembers accept this functor for every member type; these
	// members are left to their own destructors.
	void operator()(const char*, CUtlString&) {}
	void operator()(const char*, ApplyColorMode_t&) {}
	void operator()(const char*, CColorGradient&) {}
	// List elements are not visited, so attributes held inside records are not purged from here.
	template <class T>
	void operator()(const char*, CUtlVector<T>&)
	{
	}
};

// Constructor, destructor, Save, Load and class defaults of a concrete operation.
#define SMARTPROP_OPERATION_TRANSFER(ClassName)                                                                      \
	SMARTPROP_CLASS_DEFAULTS(ClassName, true)                                                                        \
	ClassName::ClassName() = default;                                                                                \
	ClassName::~ClassName()                                                                                          \
	{                                                                                                                \
		SmartPropMemberPurger_t purger;                                                                              \
		VisitMembers(purger);                                                                                        \
	}                                                                                                                \
	void ClassName::Save(CKV3TransferSaveContext* context) const                                                     \
	{                                                                                                                \
		CSmartPropModifier::Save(context);                                                                           \
		SmartPropMemberSaver_t saver{context};                                                                       \
		const_cast<ClassName*>(this)->VisitMembers(saver);                                                           \
	}                                                                                                                \
	void ClassName::Load(CKV3TransferLoadContext* context)                                                           \
	{                                                                                                                \
		const KV3TransferScope* defaults = GetClassDefaults<ClassName>();                                            \
		LoadEnabled(context, defaults);                                                                              \
		SmartPropMemberLoader_t loader{context, defaults};                                                           \
		VisitMembers(loader);                                                                                        \
	}

// Schema binding of a concrete operation: base, editor group, display name, description and further metadata.
#define SMARTPROP_OPERATION_BINDING(ClassName, BaseName, group, friendlyName, description, ...)                     \
	SMARTPROP_BEGIN_CLASS(ClassName)                                                                                    \
		SCHEMA_BASE(BaseName)                                                                                        \
		SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", friendlyName),                                    \
			SCHEMA_META("MPropertyDescription", description), SCHEMA_META("MZDataClassGroup", group),                \
			SCHEMA_META("MGetKV3ClassDefaults", #ClassName "::GetKV3ClassDefaults") __VA_OPT__(, ) __VA_ARGS__)     \
	SCHEMA_END_CLASS()

// Forward declarations are enough, since the functions below use these types only through
// references and pointers.
class ISmartPropPulseConverter;
struct SmartPropPulseCell_t;

// A call node of a library function, appended to the created cells; null when the converter made none.
SmartPropPulseCell_t* CreateOperationCallNode(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells,
	const char* function);
// Reports a conversion this operation does not support (severity 2).
void ReportOperationPulseError(ISmartPropPulseConverter& converter, const char* text);
