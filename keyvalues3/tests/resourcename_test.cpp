#include "kv3logcapture.h"

#include <gtest/gtest.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/utlstring.h>

#include <cstring>
#include <string>

namespace
{
constexpr uint64 kZmatKind = 0x74616d7aull; // "zmat" packed little-endian
constexpr uint64 kZtex = 0x7865747aull;

struct FixupCase_t
{
	const char* m_pInput;
	bool m_bOk;
	const char* m_pOutput;
	const char* m_pWarning; // a fragment of the expected warning, or null for none
};
} // namespace

TEST(ResourceName, FixupNormalisesOrRefuses)
{
	const FixupCase_t cases[] = {
	    {"", true, "", nullptr},
	    {"Materials\\Dev//Floor.ZMAT", true, "materials/dev/floor.zmat", nullptr},
	    {"a/./b/../c.zmat", true, "a/c.zmat", nullptr},
	    {"models\\\\\\props/crate.zmdl", true, "models/props/crate.zmdl", nullptr},
	    {"dir.v2/x.zmat", true, "dir.v2/x.zmat", nullptr},
	    {"c:/game/x.zmat", false, "", "FixupResourceName: Illegal full path passed in (\"c:/game/x.zmat\")!\n"},
	    {"/x.zmat", false, "", "FixupResourceName: Illegal full path passed in (\"/x.zmat\")!\n"},
	    {"\\x.zmat", false, "", "Illegal full path"},
	    {"materials/dev", false, "",
	     "FixupResourceName: Illegal path, missing extension passed in (\"materials/dev\")!\n"},
	    {"dir.v2/noext", false, "", "missing extension"},
	    // Dot segments that take the file part away leave no extension: refused, not kept as a folder name.
	    {"m/p/..", false, "", "FixupResourceName: Illegal path, missing extension passed in (\"m/p/..\")!\n"},
	    {"x.zmdl/..", false, "", "missing extension"},
	    {"a.b/./c", false, "", "missing extension"},
	    // Dot segments that leave a full path behind: refused as one, since the fixed name would be refused later.
	    {"./c:/game/x.zmat", false, "", "FixupResourceName: Illegal full path passed in (\"./c:/game/x.zmat\")!\n"},
	    {"a/../c:/x.zmat", false, "", "Illegal full path"},
	    {"./c:x.zmat", true, "c:x.zmat", nullptr},
	    // A name that climbs above its start is kept whole: the file system, which knows the folders it would leave,
	    // refuses to open it, and a loader that reports such names sees the name as it was written.
	    {"../X.zmat", true, "../x.zmat", nullptr},
	    {"A/../../x.zmat", true, "a/../../x.zmat", nullptr},
	};
	for (const FixupCase_t& c : cases)
	{
		// A name the fix-up accepts is its own fix-up: a stored name loads back unchanged.
		CBufferString once(c.m_pInput);
		if (!FixupResourceName(once))
			continue;
		CBufferString twice(once.Get());
		EXPECT_TRUE(FixupResourceName(twice)) << c.m_pInput;
		EXPECT_STREQ(twice.Get(), once.Get()) << c.m_pInput;
	}
	for (const FixupCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pInput);
		CKV3LogCapture log;
		CBufferString name(c.m_pInput);
		EXPECT_EQ(FixupResourceName(name), c.m_bOk);
		EXPECT_STREQ(name.Get(), c.m_pOutput);
		if (c.m_pWarning)
			EXPECT_NE(log.All().find(c.m_pWarning), std::string::npos) << log.All();
		else
			EXPECT_TRUE(log.m_Lines.empty()) << log.All();
	}
	CBufferString out("stale");
	EXPECT_TRUE(FixupResourceNameTo(nullptr, out));
	EXPECT_STREQ(out.Get(), "");
}

TEST(ResourceName, FixupForTypeChecksTheExtension)
{
	struct Case_t
	{
		const char* m_pInput;
		bool m_bOk;
		const char* m_pOutput;
	} cases[] = {
	    {"floor", true, "floor.zmat"},
	    {"FLOOR.ZMAT", true, "floor.zmat"},
	    {"Dev\\\\Floor", true, "dev/floor.zmat"},
	    {"floor.ztex", false, ""},
	    {"", true, ""},
	    {"/abs/floor.zmat", false, ""},
	    {"./s:/a", false, ""},
	    {"x/../c:/floor.zmat", false, ""},
	    {"..\\Floor", true, "../floor.zmat"},
	};
	for (const Case_t& c : cases)
	{
		// A name the fix-up accepts is its own fix-up, so a stored name loads back unchanged.
		CBufferString once(c.m_pInput);
		if (!FixupResourceNameForType(kZmatKind, once))
			continue;
		CBufferString twice(once.Get());
		EXPECT_TRUE(FixupResourceNameForType(kZmatKind, twice)) << c.m_pInput;
		EXPECT_STREQ(twice.Get(), once.Get()) << c.m_pInput;
	}
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pInput);
		CKV3LogCapture log;
		CBufferString name(c.m_pInput);
		EXPECT_EQ(FixupResourceNameForType(kZmatKind, name), c.m_bOk);
		EXPECT_STREQ(name.Get(), c.m_pOutput);
		EXPECT_EQ(log.m_Lines.empty(), c.m_bOk);
	}
	CKV3LogCapture log;
	CUtlString out("stale");
	EXPECT_FALSE(FixupResourceNameForTypeTo("floor.ztex", kZmatKind, out));
	EXPECT_STREQ(out.Get(), "");
	EXPECT_EQ(log.All(), "ERROR: Resource name \"floor.ztex\" has the incorrect extension \"ztex\" for the specified "
	                     "resource type (expected \"zmat\")!\n");
	EXPECT_TRUE(FixupResourceNameForTypeTo("Floor", kZmatKind, out));
	EXPECT_STREQ(out.Get(), "floor.zmat");
}

TEST(ResourceName, TypeCodes)
{
	EXPECT_EQ(ResourceTypeCodeFromName("x.zmat"), kZmatKind);
	EXPECT_EQ(ResourceTypeCodeFromName("x.ZMAT"), kZmatKind);
	EXPECT_EQ(ResourceTypeCodeFromName("x.zmat_c"), kZmatKind);
	EXPECT_EQ(ResourceTypeCodeFromName("x.ztex"), kZtex);
	EXPECT_EQ(ResourceTypeCodeFromName("x.vdata"), 0x6174616476ull);
	EXPECT_EQ(ResourceTypeCodeFromName("x.averyverylongext"), 0u);
	EXPECT_EQ(ResourceTypeCodeFromName("noext"), 0u);
	EXPECT_EQ(ResourceTypeCodeFromName(nullptr), 0u);
	char text[9];
	ResourceTypeCodeToExtension(kZtex, text);
	EXPECT_STREQ(text, "ztex");
}

TEST(ResourceName, TypedNameKeepsHashAndType)
{
	CKV3LogCapture log;
	CResourceNameTyped name;
	ASSERT_TRUE(name.SetName("Materials\\Dev//Floor.ZMAT"));
	EXPECT_STREQ(name.GetName(), "materials/dev/floor.zmat");
	// MurmurHash64B of the normalised bytes, seed 0xEDABCDEF, worked out with a separate script.
	EXPECT_EQ(name.GetNameHash(), 0xf1aedcebffc3c748ull);
	EXPECT_EQ(name.GetTypeCode(), kZmatKind);
	EXPECT_TRUE(name.IsOfType(kZmatKind));

	CResourceNameTyped copy;
	copy = name;
	EXPECT_STREQ(copy.GetName(), name.GetName());
	EXPECT_EQ(copy.GetNameHash(), name.GetNameHash());
	EXPECT_EQ(copy.GetTypeCode(), kZmatKind);

	EXPECT_FALSE(name.SetName("materials/dev"));
	EXPECT_TRUE(name.IsEmpty());
	EXPECT_EQ(name.GetNameHash(), 0u);
	EXPECT_EQ(name.GetTypeCode(), 0u);

	EXPECT_TRUE(name.SetName(""));
	EXPECT_TRUE(name.IsEmpty());

	ASSERT_TRUE(name.SetNameChecked("x", kZmatKind));
	EXPECT_STREQ(name.GetName(), "x.zmat");
	EXPECT_EQ(name.GetNameHash(), 0xeea5bad4f386b826ull);
	EXPECT_FALSE(name.SetNameChecked("x.ztex", kZmatKind));
	EXPECT_TRUE(name.IsEmpty());
	// Without a type the plain rules apply.
	EXPECT_TRUE(name.SetNameChecked("A/./B/../C.ZMAT", 0));
	EXPECT_STREQ(name.GetName(), "a/c.zmat");
	EXPECT_EQ(name.GetNameHash(), 0x66f6bd16f59b9ff4ull);

	// The type's extension replaces the given one before the check.
	ASSERT_TRUE(name.SetNameForcingExtension("Textures/Rock.ztex", kZmatKind));
	EXPECT_STREQ(name.GetName(), "textures/rock.zmat");
	EXPECT_TRUE(name.IsOfType(kZmatKind));

	name.Clear();
	EXPECT_TRUE(name.IsEmpty());
	EXPECT_EQ(name.GetTypeCode(), 0u);
}

TEST(ResourceName, ForcingTheExtensionReplacesOrAddsIt)
{
	const uint64 zmdl = ResourceTypeCodeFromExtension("zmdl");
	struct Case
	{
		const char* input;
		bool ok;
		const char* output;
	} cases[] = {
		{"models/box.mdl", true, "models/box.zmdl"},
		{"Models\\Box", true, "models/box.zmdl"},
		{"models/box.zmdl", true, "models/box.zmdl"},
		// Only the last extension is replaced, and a dot in a folder is no extension.
		{"props/crate.v2.mdl", true, "props/crate.v2.zmdl"},
		{"props.old/crate", true, "props.old/crate.zmdl"},
		{"models/a/../box.vmt", true, "models/box.zmdl"},
		{"", true, ""},
		{"c:/models/box.mdl", false, ""},
		{"/models/box.mdl", false, ""},
	};
	for (const Case& c : cases)
	{
		CKV3LogCapture log;
		CResourceNameTyped name;
		name.SetName("stale/name.zmat");
		EXPECT_EQ(name.SetNameForcingExtension(c.input, zmdl), c.ok) << c.input;
		EXPECT_STREQ(name.GetName(), c.output) << c.input;
		EXPECT_EQ(name.GetTypeCode(), *c.output ? zmdl : 0u) << c.input;
		EXPECT_EQ(name.GetNameHash(), ResourceNameHash(c.output, int(std::strlen(c.output)))) << c.input;
	}
}
