/*
 * Publishes the particle library's enums and classes to the schema system, so that they can be
 * found by name at run time. The registration node near the end works in passes: pass 0 fills a
 * shared table of member types, pass 1 installs the enums and pass 2 the classes, whose fields
 * take their types from that table. Pass 0 must come before pass 2, or the fields would get null
 * types. Enum and class types hold a getter function instead of a binding, so they can be handed
 * out before the thing they refer to is installed.
 */
#include <particleslib/particleschemaregistration.h>

#include "particlemembers.h"

#include <appframework/moduleexports.h>
#include <particleslib/particletransforminput.h>
#include <particleslib/particlevecinput.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <atomic>
#include <new>
#include <utility>

namespace
{
// Counts the Register calls that returned true, whatever their pass number: passes 0, 1 and 2 run
// once each leave it at 3.
std::atomic<int32> s_nRegistrationCalls{0};

CSchemaSystemTypeScope* Scope()
{
	return SchemaSystem()->GlobalTypeScope();
}

// ---- member types, resolved by name on use ----

template <int32 I>
const SchemaEnumBinding* EnumByIndex()
{
	// The getter takes no arguments, so the index has to be part of the function itself, as a
	// template argument.
	return Scope()->FindDeclaredEnum(GetParticleEnum(I).m_pszName);
}

// Expands the index pack into a static array with one type per enum, built on the first call;
// entry 2, for example, resolves through the EnumByIndex made for 2. This s_Types is local and
// unrelated to the table of the same name further down.
template <int32... I>
const CSchemaType* EnumTypeImpl(int32 index, std::integer_sequence<int32, I...>)
{
	static const CSchemaType s_Types[] = {[] {
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_DECLARED_ENUM;
		t.m_nSize = 4;
		t.m_nAlignment = 4;
		t.m_pfnEnum = &EnumByIndex<I>;
		return t;
	}()...};
	return &s_Types[index];
}

// Finds the enum by the address of its description, not by its name, so a copy of a
// ParticleEnumInfo_t gives null. The literal 13 sets how many entries EnumTypeImpl builds and must
// not be less than GetParticleEnumCount(); a fourteenth enum needs it raised, or index 13 would
// fall outside the array.
const CSchemaType* EnumType(const ParticleEnumInfo_t* info)
{
	for (int32 i = 0; i < GetParticleEnumCount(); ++i)
		if (&GetParticleEnum(i) == info)
			return EnumTypeImpl(i, std::make_integer_sequence<int32, 13>());
	return nullptr;
}

// This getter and the next look their class up when called, so the types built on them can exist
// from pass 0 although the classes are installed in pass 2.
const SchemaClassBinding* FloatInputClass()
{
	return Scope()->FindDeclaredClass("CParticleFloatInput");
}
const SchemaClassBinding* ConfigurationClass()
{
	return Scope()->FindDeclaredClass("ParticleNamedValueConfiguration_t");
}

// Each call allocates a new type, so DeclareTypes calls this once per class and keeps the result.
// The alignment is narrowed to 8 bits and must stay below 256.
const CSchemaType* DeclaredClassType(SchemaClassGetterFn getter, int32 size, int32 alignment)
{
	CSchemaType* t = new CSchemaType(); // lives with the bindings, until the process ends
	t->m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
	t->m_nSize = size;
	t->m_nAlignment = uint8(alignment);
	t->m_pfnClass = getter;
	return t;
}

const CSchemaType* Atomic(const char* name, int32 size, int32 alignment,
	const SchemaMetadataEntryData_t* meta = nullptr, int32 metaCount = 0)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = size;
	decl.m_nAlignment = alignment;
	decl.m_pMetadata = meta;
	decl.m_nMetadataCount = metaCount;
	return Scope()->DeclareAtomicType(decl);
}

// Types shared by the field declarations. The one static object starts out all null and is filled
// by DeclareTypes, where m_pFloatInput also serves as the sign that the two allocated types exist.
struct Types_t
{
	const CSchemaType* m_pInt32;
	const CSchemaType* m_pFloat32;
	const CSchemaType* m_pBool;
	const CSchemaType* m_pString;
	const CSchemaType* m_pVector;
	const CSchemaType* m_pColor;
	const CSchemaType* m_pSplitScreenSlot;
	const CSchemaType* m_pKeyValues3;
	const CSchemaType* m_pAttributeIndex;
	const CSchemaType* m_pNamedValueRef;
	const CSchemaType* m_pPiecewiseCurve;
	const CSchemaType* m_pColorGradient;
	const CSchemaType* m_pPulseValueFullType;
	const CSchemaType* m_pFloatInput;
	const CSchemaType* m_pConfiguration;
};
Types_t s_Types;

// Translates the kind in a member description into a schema type. Only PMK_ENUM looks at m_pEnum,
// so other kinds can leave it null. A kind without a case yields null, so a new kind needs a case
// here.
const CSchemaType* MemberType(const ParticleMemberDesc_t& m)
{
	switch (m.m_nKind)
	{
	case PMK_ENUM:
		return EnumType(m.m_pEnum);
	case PMK_INT:
		return s_Types.m_pInt32;
	case PMK_ATTRIBUTE:
		return s_Types.m_pAttributeIndex;
	case PMK_FLOAT:
		return s_Types.m_pFloat32;
	case PMK_BOOL:
		return s_Types.m_pBool;
	case PMK_VECTOR:
		return s_Types.m_pVector;
	case PMK_COLOR:
		return s_Types.m_pColor;
	case PMK_STRING:
		return s_Types.m_pString;
	case PMK_NAMED_VALUE:
		return s_Types.m_pNamedValueRef;
	case PMK_CURVE:
		return s_Types.m_pPiecewiseCurve;
	case PMK_GRADIENT:
		return s_Types.m_pColorGradient;
	case PMK_FLOAT_INPUT:
		return s_Types.m_pFloatInput;
	}
	return nullptr;
}

// ---- class manipulators ----

template <class T>
const SchemaClassBinding* BindingOf()
{
	// The temporary T is built just to ask for its class name, so T needs a default constructor.
	return Scope()->FindDeclaredClass(T().GetClassName());
}

// Creates and destroys a T for callers that do not know its type, one action per call. The
// in-place actions work on storage owned by the caller, which must have the size and alignment of
// T, and they never free it. Creation returns null when memory runs out, the two destroying
// actions return 1 as a non-null result, and unknown actions return null.
template <class T>
void* RecordManipulator(int32 action, void* a, void*)
{
	switch (action)
	{
	case PARTICLE_CLASS_CREATE:
		return new (std::nothrow) T();
	case PARTICLE_CLASS_DESTROY:
		delete static_cast<T*>(a);
		return reinterpret_cast<void*>(uintptr_t(1));
	case PARTICLE_CLASS_CONSTRUCT_IN_PLACE:
		return a ? new (a) T() : nullptr;
	case PARTICLE_CLASS_DESTRUCT_IN_PLACE:
		if (a)
			static_cast<T*>(a)->~T();
		return reinterpret_cast<void*>(uintptr_t(1));
	default:
		return nullptr;
	}
}

// Input classes also answer for their binding.
template <class T>
void* InputManipulator(int32 action, void* a, void* b)
{
	switch (action)
	{
	// Resolving needs no object and goes by T's class name, while the next action asks the object
	// in a and gives null without one.
	case PARTICLE_CLASS_RESOLVE:
		return const_cast<SchemaClassBinding*>(BindingOf<T>());
	case PARTICLE_CLASS_GET_BINDING:
		return a ? const_cast<SchemaClassBinding*>(static_cast<T*>(a)->GetSchemaBinding()) : nullptr;
	default:
		return RecordManipulator<T>(action, a, b);
	}
}

// The test functions are named inside strings, which the compiler cannot check, so renaming one
// means changing its name here too.
const char* const kFloatFgd = "{ SkipImprintFGDClassOnKV3 = true SkipRemoveKeysInKV3AtFGDDefault = true "
							  "KV3DefaultTestFnName = 'CParticleFloatInputDefaultTestFunc' }";
const char* const kVecFgd = "{ SkipImprintFGDClassOnKV3 = true SkipRemoveKeysInKV3AtFGDDefault = true "
							"KV3DefaultTestFnName = 'CParticleVecInputDefaultTestFunc' }";
const char* const kTransformFgd = "{ KV3DefaultTestFnName = 'CParticleTransformInputDefaultTestFunc' }";
const char* const kModelFgd = "{ KV3DefaultTestFnName = 'CParticleModelInputDefaultTestFunc' }";

// One row of the table below, from which InstallInputClass builds a class. A null base, member
// getter, editor or FGD text means that its step is skipped.
struct InputClass_t
{
	const char* m_pszName;
	const char* m_pszBase;
	int32 m_nSize;
	int32 m_nAlignment;
	SchemaAllocFn m_pfnManipulator;
	const ParticleMemberTable_t* (*m_pfnMembers)(); // only the main classes declare members
	const char* m_pszCustomEditor;
	const char* m_pszFgdMetadata;
	const char* m_pszDefaultsFn;
	bool m_bAbstract;
};

const ParticleMemberTable_t* FloatMembers() { return &FloatInputMembers(); }
const ParticleMemberTable_t* VecMembers() { return &VecInputMembers(); }
const ParticleMemberTable_t* TransformMembers() { return &TransformInputMembers(); }
const ParticleMemberTable_t* ModelMembers() { return &ModelInputMembers(); }

// Fills the first five columns of a row from the class itself, so that name, size, alignment and
// manipulator cannot disagree.
#define INPUT(C, base) #C, base, int32(sizeof(C)), int32(alignof(C)), &InputManipulator<C>
// Rows are installed from top to bottom and each base is looked up by name, so a class must come
// after its base: CParticleCollectionFloatInput has to stand before
// CParticleCollectionRendererFloatInput. CParticleInput is written out by hand because its row has
// no manipulator.
const InputClass_t s_InputClasses[] = {
	{"CParticleInput", nullptr, int32(sizeof(CParticleInput)), int32(alignof(CParticleInput)), nullptr, nullptr,
		nullptr, nullptr, "CParticleInput::GetClassDefaults", true},
	{INPUT(CParticleFloatInput, "CParticleInput"), &FloatMembers, nullptr, kFloatFgd,
		"CParticleFloatInput::GetClassDefaults", false},
	{INPUT(CPerParticleFloatInput, "CParticleFloatInput"), nullptr, "PerParticleFloatInput()", nullptr,
		"CPerParticleFloatInput::GetClassDefaults", false},
	{INPUT(CParticleCollectionFloatInput, "CParticleFloatInput"), nullptr, "CollectionFloatInput()", nullptr,
		"CParticleCollectionFloatInput::GetClassDefaults", false},
	{INPUT(CParticleCollectionRendererFloatInput, "CParticleCollectionFloatInput"), nullptr,
		"CollectionRendererFloatInput()", nullptr, "CParticleCollectionRendererFloatInput::GetClassDefaults", false},
	{INPUT(CParticleRemapFloatInput, "CParticleFloatInput"), nullptr, "RemapFloatInput()", nullptr,
		"CParticleRemapFloatInput::GetClassDefaults", false},
	{INPUT(CParticleTransformInput, "CParticleInput"), &TransformMembers, "TransformInput()", kTransformFgd,
		"CParticleTransformInput::GetClassDefaults", false},
	{INPUT(CParticleModelInput, "CParticleInput"), &ModelMembers, "ModelInput()", kModelFgd,
		"CParticleModelInput::GetClassDefaults", false},
	{INPUT(CParticleVecInput, "CParticleInput"), &VecMembers, nullptr, kVecFgd, "CParticleVecInput::GetClassDefaults",
		false},
	{INPUT(CPerParticleVecInput, "CParticleVecInput"), nullptr, "PerParticleVecInput()", nullptr,
		"CPerParticleVecInput::GetClassDefaults", false},
	{INPUT(CParticleCollectionVecInput, "CParticleVecInput"), nullptr, "CollectionVecInput()", nullptr,
		"CParticleCollectionVecInput::GetClassDefaults", false},
	{INPUT(CParticleCollectionRendererVecInput, "CParticleCollectionVecInput"), nullptr,
		"CollectionRendererVecInput()", nullptr, "CParticleCollectionRendererVecInput::GetClassDefaults", false},
};
#undef INPUT

void InstallInputClass(const InputClass_t& c)
{
	CSchemaClassBuilder builder(c.m_pszName, c.m_nSize, c.m_nAlignment, c.m_pfnManipulator, c.m_bAbstract);
	builder.SetModuleName("particleslib");
	if (c.m_pszBase)
		builder.AddBase(0, Scope()->FindDeclaredClass(c.m_pszBase));
	if (c.m_pfnMembers)
	{
		const ParticleMemberTable_t& members = *c.m_pfnMembers();
		for (int32 i = 0; i < members.m_nCount; ++i)
		{
			const ParticleMemberDesc_t& m = members.m_pMembers[i];
			builder.AddField(m.m_pszName, m.m_nOffset, MemberType(m), {});
		}
	}
	if (c.m_pszCustomEditor)
		builder.AddMetadata({SCHEMA_META("MPropertyCustomEditor", c.m_pszCustomEditor)});
	if (c.m_pszFgdMetadata)
		builder.AddMetadata({SCHEMA_META("MCustomFGDMetadata", c.m_pszFgdMetadata)});
	builder.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", c.m_pszDefaultsFn)});
	builder.Finish();
}

// Declares record T; addFields(builder, record, offsetOf) adds its fields.
template <class T, class AddFields>
void InstallRecordClass(const char* name, const char* defaultsFn, AddFields addFields)
{
	// This object serves only for measuring: the lambda subtracts its address from that of a
	// member, so a member starting 8 bytes into the object gives 8. It avoids offsetof, which the
	// language guarantees only for standard-layout types.
	const T p;
	CSchemaClassBuilder b(name, int32(sizeof(T)), int32(alignof(T)), &RecordManipulator<T>, false);
	b.SetModuleName("particleslib");
	const auto at = [&p](const auto& member) {
		return int32(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&p));
	};
	addFields(b, p, at);
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", defaultsFn)});
	b.Finish();
}

// Records with members of their own types.
void InstallNamedValueClasses()
{
	InstallRecordClass<ParticleNamedValueConfiguration_t>("ParticleNamedValueConfiguration_t",
		"ParticleNamedValueConfiguration_t::GetClassDefaults", [](CSchemaClassBuilder& b, const auto& p, auto at) {
			b.AddField("m_ConfigName", at(p.m_ConfigName), s_Types.m_pString, {});
			b.AddField("m_ConfigValue", at(p.m_ConfigValue), s_Types.m_pKeyValues3, {});
			b.AddField("m_BoundValuePath", at(p.m_BoundValuePath), s_Types.m_pString, {});
			// EnumType compares addresses, so ParticleAttachmentEnum has to return the very object
			// that GetParticleEnum lists; otherwise the field's type would be null.
			b.AddField("m_iAttachType", at(p.m_iAttachType), EnumType(&ParticleAttachmentEnum()), {});
			b.AddField("m_strEntityScope", at(p.m_strEntityScope), s_Types.m_pString, {});
			b.AddField("m_strAttachmentName", at(p.m_strAttachmentName), s_Types.m_pString, {});
		});
	InstallRecordClass<ParticleNamedValueSource_t>("ParticleNamedValueSource_t",
		"ParticleNamedValueSource_t::GetClassDefaults", [](CSchemaClassBuilder& b, const auto& p, auto at) {
			b.AddField("m_Name", at(p.m_Name), s_Types.m_pString, {});
			b.AddField("m_IsPublic", at(p.m_IsPublic), s_Types.m_pBool, {});
			b.AddField("m_ValueType", at(p.m_ValueType), s_Types.m_pPulseValueFullType, {});
			b.AddField("m_DefaultConfig", at(p.m_DefaultConfig), s_Types.m_pConfiguration, {});
		});
	InstallRecordClass<CParticleVariableRef>("CParticleVariableRef", "CParticleVariableRef::GetClassDefaults",
		[](CSchemaClassBuilder& b, const auto& p, auto at) {
			b.AddField("m_variableName", at(p.m_variableName), s_Types.m_pString,
				{SCHEMA_META("MFgdFromSchemaCompletelySkipField", nullptr)});
			b.AddField("m_variableType", at(p.m_variableType), s_Types.m_pPulseValueFullType,
				{SCHEMA_META("MFgdFromSchemaCompletelySkipField", nullptr)});
		});
}

// Classes this program declares by name only: the effect, handle and binding classes whose bodies live with the
// engine's particle system and the Pulse domain.
void InstallNamedOnlyClass(const char* name, const char* base)
{
	// Size and alignment are 8 for all these classes, whatever the real class measures, and the
	// null manipulator leaves no way to create an instance through the binding.
	CSchemaClassBuilder b(name, 8, 8, nullptr, true);
	b.SetModuleName("particleslib");
	if (base)
		b.AddBase(0, Scope()->FindDeclaredClass(base));
	b.Finish();
}

// Pass 0 repeats its declarations at each call, while the two flags let passes 1 and 2 do their
// work once. The flags are plain bools, so calls to Register must not overlap.
class CSchemaRegistration_particleslib final : public CSchemaRegistrationNode
{
public:
	bool Register(ISchemaSystem* schemaSystem, int pass, CBufferString* /*error*/) override
	{
		// The argument is only tested for null; the declarations go through the global
		// SchemaSystem() by way of Scope().
		if (!schemaSystem)
			return false;
		switch (pass)
		{
		case 0:
			DeclareTypes();
			break;
		case 1:
			if (!m_bPhase1)
				InstallEnums();
			m_bPhase1 = true;
			break;
		case 2:
			if (!m_bPhase2)
				InstallClasses();
			m_bPhase2 = true;
			break;
		default:
			break; // this registry needs no final step
		}
		++s_nRegistrationCalls;
		return true;
	}

private:
	static void DeclareTypes()
	{
		static const SchemaMetadataEntryData_t s_PlainString[] = {{"MAtomicTransfersAsPlainString", nullptr}};
		s_Types.m_pInt32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32);
		s_Types.m_pFloat32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);
		s_Types.m_pBool = GetSchemaBuiltinType(SCHEMA_BUILTIN_BOOL);
		s_Types.m_pString = GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING);
		s_Types.m_pVector = Atomic("Vector", int32(sizeof(Vector)), int32(alignof(Vector)));
		s_Types.m_pColor = Atomic("Color", int32(sizeof(Color)), int32(alignof(Color)));
		s_Types.m_pSplitScreenSlot = Atomic("CSplitScreenSlot", 4, 4);
		s_Types.m_pKeyValues3 = Atomic("KeyValues3", int32(sizeof(KeyValues3)), int32(alignof(KeyValues3)));
		s_Types.m_pAttributeIndex = Atomic("ParticleAttributeIndex_t", 4, 4);
		s_Types.m_pNamedValueRef = Atomic("CParticleNamedValueRef", int32(sizeof(CParticleNamedValueRef)),
			int32(alignof(CParticleNamedValueRef)), s_PlainString, 1);
		s_Types.m_pPiecewiseCurve = Atomic("CPiecewiseCurve", int32(sizeof(CPiecewiseCurve)),
			int32(alignof(CPiecewiseCurve)));
		s_Types.m_pColorGradient = Atomic("CColorGradient", int32(sizeof(CColorGradient)),
			int32(alignof(CColorGradient)));
		s_Types.m_pPulseValueFullType = Atomic("CPulseValueFullType", int32(sizeof(CPulseValueFullType)),
			int32(alignof(CPulseValueFullType)));
		// These two types come from new, so they are made in the first pass 0 only. Making them
		// again would leak the old ones and leave installed fields pointing to objects the table
		// no longer holds.
		if (!s_Types.m_pFloatInput)
		{
			s_Types.m_pFloatInput = DeclaredClassType(&FloatInputClass, int32(sizeof(CParticleFloatInput)),
				int32(alignof(CParticleFloatInput)));
			s_Types.m_pConfiguration = DeclaredClassType(&ConfigurationClass,
				int32(sizeof(ParticleNamedValueConfiguration_t)), int32(alignof(ParticleNamedValueConfiguration_t)));
		}
	}

	static void InstallEnums()
	{
		for (int32 i = 0; i < GetParticleEnumCount(); ++i)
		{
			const ParticleEnumInfo_t& info = GetParticleEnum(i);
			// An enum that the scope already knows is kept as it is, and the enumerators listed
			// here are not added to it.
			if (Scope()->FindDeclaredEnum(info.m_pszName))
				continue;
			CSchemaEnumBuilder builder(info.m_pszName, 4);
			for (int32 e = 0; e < info.m_nCount; ++e)
				builder.AddEnumerator(info.m_pEnumerators[e].m_pszName, info.m_pEnumerators[e].m_nValue, {});
			builder.Finish();
		}
	}

	// A base has to be installed before the class that names it:
	// CParticleCollectionBindingInstance before CParticleBindingRealPulse, and IParticleEffect
	// before CNewParticleEffect.
	static void InstallClasses()
	{
		for (const InputClass_t& c : s_InputClasses)
			InstallInputClass(c);
		InstallNamedOnlyClass("PARTICLE_EHANDLE__", nullptr);
		InstallNamedOnlyClass("IParticleEffect", nullptr);
		InstallNamedOnlyClass("CParticleCollectionBindingInstance", nullptr);
		InstallNamedOnlyClass("CParticleBindingRealPulse", "CParticleCollectionBindingInstance");
		InstallNamedValueClasses();
		InstallNamedOnlyClass("CParticleProperty", nullptr);
		InstallNamedOnlyClass("CNewParticleEffect", "IParticleEffect");
	}

	bool m_bPhase1 = false;
	bool m_bPhase2 = false;
};

CSchemaRegistration_particleslib s_Registration;
} // namespace

CSchemaRegistrationNode* GetParticlesLibSchemaRegistration()
{
	return &s_Registration;
}

int32 GetParticlesLibSchemaRegistrationCalls()
{
	return s_nRegistrationCalls.load();
}
