// Member names of the class metadata keys that game data generated from the schema writes most: each name with
// its string token worked out at build time, so writing the member needs no hashing.
#pragma once

#include <keyvalues3/kv3types.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlstringtoken.h>

// The constructor is consteval, so a key can only be made from a name known at build time, and a
// name that isn't a constant expression fails to compile. The object keeps a pointer to the name,
// not a copy, so the characters must have static storage, as string literals do.
struct SchemaMetadataKey
{
	uint32 m_nToken;
	// Stays -1 in every key here, since the constructor sets only the token and the name.
	int32 m_nSymbol = -1;
	const char* m_pszName;

	// N counts the terminating zero, so N - 1 characters are hashed: "MZDataNodeType" arrives with
	// N = 15 and 14 are hashed.
	template <int N>
	consteval explicit SchemaMetadataKey(const char (&name)[N])
		: m_nToken(MurmurHash2LowerCaseConst(name, N - 1, STRINGTOKEN_MURMURHASH_SEED)), m_pszName(name)
	{
	}
	// Implicit, so a key can be passed directly where a KV3MemberName_t is expected.
	operator KV3MemberName_t() const { return KV3MemberName_t(m_nToken, m_nSymbol, m_pszName); }
};

// Being inline, each key is one object with one address across the program, so the pointers in
// g_SchemaMetadataKeys can be compared with &g_MZDataClassGroup from any source file.
inline constexpr SchemaMetadataKey g_MZDataClassGroup{"MZDataClassGroup"};
inline constexpr SchemaMetadataKey g_MZDataComponentRequiresAncestor{"MZDataComponentRequiresAncestor"};
inline constexpr SchemaMetadataKey g_MZDataComponentValidGrandParents{"MZDataComponentValidGrandParents"};
inline constexpr SchemaMetadataKey g_MZDataComponentValidParents{"MZDataComponentValidParents"};
inline constexpr SchemaMetadataKey g_MZDataEnableKey{"MZDataEnableKey"};
inline constexpr SchemaMetadataKey g_MZDataExperimentalNodeSet{"MZDataExperimentalNodeSet"};
inline constexpr SchemaMetadataKey g_MZDataFileExtension{"MZDataFileExtension"};
inline constexpr SchemaMetadataKey g_MZDataGroupNodeClass{"MZDataGroupNodeClass"};
inline constexpr SchemaMetadataKey g_MZDataHideNodeClass{"MZDataHideNodeClass"};
inline constexpr SchemaMetadataKey g_MZDataUseLinkedEntityClasses{"MZDataUseLinkedEntityClasses"};
inline constexpr SchemaMetadataKey g_MZDataNodeTintColor{"MZDataNodeTintColor"};
inline constexpr SchemaMetadataKey g_MZDataNodeType{"MZDataNodeType"};
inline constexpr SchemaMetadataKey g_MZDataOverlayType{"MZDataOverlayType"};
inline constexpr SchemaMetadataKey g_MZDataPreviewWidget{"MZDataPreviewWidget"};
inline constexpr SchemaMetadataKey g_MZDataSingleton{"MZDataSingleton"};
inline constexpr SchemaMetadataKey g_MZDataUsesComponentEditor{"MZDataUsesComponentEditor"};

// All sixteen, in the order above.
inline constexpr const SchemaMetadataKey* g_SchemaMetadataKeys[] = {&g_MZDataClassGroup,
	&g_MZDataComponentRequiresAncestor, &g_MZDataComponentValidGrandParents, &g_MZDataComponentValidParents,
	&g_MZDataEnableKey, &g_MZDataExperimentalNodeSet, &g_MZDataFileExtension, &g_MZDataGroupNodeClass,
	&g_MZDataHideNodeClass, &g_MZDataUseLinkedEntityClasses, &g_MZDataNodeTintColor, &g_MZDataNodeType,
	&g_MZDataOverlayType, &g_MZDataPreviewWidget, &g_MZDataSingleton, &g_MZDataUsesComponentEditor};
