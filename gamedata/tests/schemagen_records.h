// Schema classes registered in code for the game-data generator: every field-type rule, the class-level and
// field-level keys, a polymorphic family and an embedded subclass.
#pragma once

#include <schemasystem/schemaregistration.h>

enum EGenMode
{
	GEN_MODE_A = 0,
	GEN_MODE_B = 1,
	GEN_MODE_HIDDEN = 2,
};
DECLARE_SCHEMA_ENUM(EGenMode);

enum EGenFlags
{
	GEN_FLAG_X = 1,
	GEN_FLAG_Y = 2,
};
DECLARE_SCHEMA_ENUM(EGenFlags);

enum EntitySubclassScope_t
{
	SUBCLASS_SCOPE_NONE = 0,
	// The value is not the enumerator's position, which is 1. m_Weapon's type carries this 3 as
	// its integer argument, so the scope has to be matched by value.
	SUBCLASS_SCOPE_WEAPONS = 3,
};
DECLARE_SCHEMA_ENUM(EntitySubclassScope_t);

// Serves as the type argument of the m_Model handle; the resource type "vmdl" is in this class's
// metadata.
class CGenResourceInfo
{
public:
	DECLARE_SCHEMA_CLASS(CGenResourceInfo);
	int32 m_nUnused = 0;
};

// A single integer in a class, whose record marks it as a boxed integer.
class CGenTick
{
public:
	DECLARE_SCHEMA_CLASS(CGenTick);
	int32 m_Value = 0;
};

class CGenEditorStruct
{
public:
	DECLARE_SCHEMA_CLASS(CGenEditorStruct);
	float m_flKey = 0.0f;
};

class CGenPlainStruct
{
public:
	DECLARE_SCHEMA_CLASS(CGenPlainStruct);
	int32 m_nA = 0;
};

// Root of the polymorphic family. The derived classes vary in their metadata: CGenSphere is fully
// described, CGenBox is hidden from the class list and CGenCone has empty texts.
class CGenShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CGenShape);
	virtual ~CGenShape() = default;
	float m_flSize = 1.0f;
};

class CGenSphere : public CGenShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CGenSphere);
	float m_flRadius = 1.0f;
};

class CGenBox : public CGenShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CGenBox);
};

class CGenCone : public CGenShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CGenCone);
};

class CGenAbstractShape : public CGenShape
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CGenAbstractShape);
	// The pure virtual keeps this class from being instantiated, unlike its siblings.
	virtual void Draw() = 0;
};

class CGenBase
{
public:
	DECLARE_SCHEMA_CLASS(CGenBase);
	int32 m_nShared = 0;
	float m_flBaseOnly = 0.0f;
};

class CGenThing : public CGenBase
{
public:
	DECLARE_SCHEMA_CLASS(CGenThing);
	// Hides the member of the same name in CGenBase; an object holds both, at different offsets.
	int32 m_nShared = 0;
	bool m_bOn = false;
	float m_flA = 0.0f;
	int32 m_nB = 0;
	int32 m_nC = 0;
	float m_vPos[3] = {};
	float m_vFive[5] = {};
	char m_szLabel[16] = {};
	EGenMode m_nMode = GEN_MODE_A;
	EGenFlags m_nFlags = GEN_FLAG_X;
	CUtlVector<CUtlVector<int32>> m_Nested;
	// The byte arrays only reserve storage. Their schema types come from the SCHEMA_FIELD_AS
	// entries in the class's record, so the C++ type says nothing about the field.
	uint8 m_EnumMap[8] = {};
	uint8 m_StringMap[8] = {};
	uint8 m_FloatMap[8] = {};
	uint8 m_PlainPair[8] = {};
	CGenTick m_Tick;
	CGenShape* m_pShape = nullptr;
	CGenEditorStruct m_Curve;
	CGenPlainStruct m_Plain;
	// An enum member whose record asks for the custom type "integer", so the C++ type and the
	// requested type differ.
	EGenMode m_nOverridden = GEN_MODE_A;
	float m_flCustom = 0.0f;
	uint8 m_Tint[4] = {};
	uint8 m_Tint2[4] = {};
	uint8 m_Optional[8] = {};
	uint8 m_Embedded[8] = {};
	uint8 m_Embedded2[8] = {};
	uint8 m_Model[8] = {};
	uint8 m_Weapon[4] = {};
	uint8 m_Sound[8] = {};
	uint8 m_Bits[8] = {};
	int32 m_nRenamed = 0;
	int32 m_nSkipped = 0;
	int32 m_nHidden = 0;
	int32 m_nChoice = 0;
	int32 m_nProvided = 0;
	int32 m_nEnable = 0;
	int32 m_nCustom = 0;
	int32 m_nDefaulted = 0;
	int32 m_nContext = 0;
};

// The name of the provider registered for the tests, and its one choice.
constexpr const char* kGenProviderName = "GenProvider";

// A particle operator's record with the particle field keys.
class CGenOperator
{
public:
	DECLARE_SCHEMA_CLASS(CGenOperator);
	float m_flAdvanced = 0.0f;
	float m_flHiddenOnly = 0.0f;
	int32 m_nVersioned = 0;
	int32 m_nUnversioned = 0;
	bool m_bOptional = false;
};
