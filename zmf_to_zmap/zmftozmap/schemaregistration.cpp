// The map conversion's schema module "zmf_to_zmap": its atomic types, declared when the application frame walks the
// registration list.
#include <zmftozmap/zmftozmap.h>

#include "postprocesstransfer.h"

#include <appframework/moduleexports.h>
#include <mathlib/vector.h>
#include <plinth0/utlbinaryblock.h>
#include <schemasystem/schemasystem.h>

#include <atomic>

namespace
{
struct ZmfSchemaAtomic_t
{
	const char* m_pName;
	int32 m_nSize;
	int32 m_nAlignment;
};

// Sizes and alignments are in bytes and written by hand: a "Vector" is three 4-byte floats, so 12
// with alignment 4. A type whose layout changes needs its row changed too.
const ZmfSchemaAtomic_t kZmfSchemaAtomics[] = {
	{"Vector", 12, 4},
	{"Vector2D", 8, 4},
	{"CUtlBinaryBlock", 16, 8},
	{"CUtlString", 8, 8},
};

// Counts completed runs of pass 0, not declared types: one run adds 1 for the whole table.
std::atomic<int32> s_nZmfSchemaDeclarations{0};

class CSchemaRegistration_zmf_to_zmap final : public CSchemaRegistrationNode
{
public:
	bool Register(ISchemaSystem* schemaSystem, int pass, CBufferString* /*error*/) override
	{
		if (!schemaSystem)
			return false;
		// Pass 2 installs the post-process classes and then leaves through the next test with
		// true; pass 0 goes on to the atomic types, and other passes succeed without doing
		// anything.
		if (pass == 2)
			InstallPostProcessSchemaClasses();
		if (pass != 0)
			return true;
		CSchemaSystemTypeScope* scope = schemaSystem->GlobalTypeScope();
		for (const ZmfSchemaAtomic_t& atomic : kZmfSchemaAtomics)
		{
			SchemaAtomicDecl_t decl;
			decl.m_pszName = atomic.m_pName;
			decl.m_nSize = atomic.m_nSize;
			decl.m_nAlignment = atomic.m_nAlignment;
			scope->DeclareAtomicType(decl);
		}
		m_pBuiltins[0] = GetSchemaBuiltinType(SCHEMA_BUILTIN_BOOL);
		m_pBuiltins[1] = GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32);
		m_pBuiltins[2] = GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);
		m_pBuiltins[3] = GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING);
		++s_nZmfSchemaDeclarations;
		return true;
	}

private:
	const CSchemaType* m_pBuiltins[4] = {};
};

CSchemaRegistration_zmf_to_zmap s_ZmfSchemaRegistration;
} // namespace

CSchemaRegistrationNode* GetZmfToZmapSchemaRegistration()
{
	// The node has static storage, so the caller must not delete it.
	return &s_ZmfSchemaRegistration;
}

int32 GetZmfToZmapSchemaDeclarationCount()
{
	return s_nZmfSchemaDeclarations.load();
}
