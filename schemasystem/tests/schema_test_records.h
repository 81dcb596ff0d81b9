// Records registered by the tests through the static registration macros.
#pragma once

#include <schemasystem/schemafieldtable.h>
#include <schemasystem/schemaregistration.h>

enum ETestColor
{
	TEST_COLOR_RED = 0,
	TEST_COLOR_GREEN = 5,
	TEST_COLOR_ALIAS_GREEN = 5,
};
DECLARE_SCHEMA_ENUM(ETestColor);

enum ETestFlags
{
	TEST_FLAG_A = 1,
	TEST_FLAG_B = 2,
};
DECLARE_SCHEMA_ENUM(ETestFlags);

// An atomic colour type of the global scope, for fields declared with a given type.
const CSchemaType* GetTestColorAtomic();

class CTestSchemaBase
{
public:
	DECLARE_SCHEMA_CLASS(CTestSchemaBase);
	int32 m_nBaseValue = 0;
	float m_flBaseScale = 1.0f;
};

class CTestSchemaDerived : public CTestSchemaBase
{
public:
	DECLARE_SCHEMA_CLASS(CTestSchemaDerived);
	bool m_bFlag = false;
	CUtlString m_Name;
	ETestColor m_nColor = TEST_COLOR_RED;
	CUtlVector<CUtlString> m_Tags;
	int16 m_Small[3] = {};
	uint8 m_Tint[4] = {};
};

// A polymorphic record whose first registered base sits behind the vtable pointer.
class CTestSchemaPlainPart
{
public:
	DECLARE_SCHEMA_CLASS(CTestSchemaPlainPart);
	int32 m_nPart = 0;
};

// A base made only through its derived classes: its default constructor is not public.
class CTestSchemaSharedBase
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestSchemaSharedBase);
	virtual ~CTestSchemaSharedBase() = default;
	int32 m_nShared = 0;

protected:
	CTestSchemaSharedBase() = default;
};

class CTestSchemaSharedDerived : public CTestSchemaSharedBase
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestSchemaSharedDerived);
};

class CTestSchemaVirtualPart
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestSchemaVirtualPart);
	virtual ~CTestSchemaVirtualPart() = default;
	virtual void Work() = 0;
	CTestSchemaPlainPart* m_pOwned = nullptr;
};

class CTestSchemaMixed : public CTestSchemaPlainPart, public CTestSchemaVirtualPart
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestSchemaMixed);
	void Work() override {}
	uint64 m_nMixed = 0;
};

// A record with a virtual function whose fields and metadata come from one constant table.
class CTestSchemaTabled
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestSchemaTabled);
	virtual ~CTestSchemaTabled() = default;
	int32 m_nCount = 0;
	CUtlString m_Label;
	float m_flWeight = 1.0f;
};

// The lists of tables the tests keep, as a module does: the tabled record's table between two empty lists.
const SchemaFieldTableListFn* GetTestSchemaTableLists(int32* count);
