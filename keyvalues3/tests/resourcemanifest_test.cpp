/*
 * Builds resource manifests in a KV3 context and compares them as short strings. Describe flattens
 * the resourceManifest array so that one comparison covers order and grouping, while ManifestText
 * goes through the text writer. Both helpers only borrow the context; the test that created it
 * destroys it at its end.
 */
#include <gtest/gtest.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcemanifest.h>
#include <plinth0/filesystem.h>
#include <plinth0/utlstring.h>

#include <string>

namespace
{
std::string ManifestText(CKeyValues3Context* context)
{
	CUtlString text, error;
	// EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
	// a value.
	EXPECT_TRUE(SaveKV3Text_NoHeader(context->Root(), &error, &text));
	return text.Get();
}

// Element texts of the manifest, groups written as [a,b].
std::string Describe(CKeyValues3Context* context)
{
	KeyValues3* manifest = context->Root()->FindMemberNoHint(KV3MemberName_t("resourceManifest"));
	// A missing member and an empty array give different texts, the latter an empty string.
	if (!manifest)
		return "<none>";
	std::string out;
	for (int i = 0; i < manifest->GetArrayElementCount(); ++i)
	{
		KeyValues3* e = manifest->GetArrayElement(i);
		if (!out.empty())
			out += ",";
		if (e->IsArray())
		{
			out += "[";
			for (int j = 0; j < e->GetArrayElementCount(); ++j)
				out += (j ? "," : "") + std::string(e->GetArrayElement(j)->GetString());
			out += "]";
		}
		else
			out += e->GetString();
	}
	return out;
}
} // namespace

TEST(ResourceManifest, FlatEntriesAppend)
{
	CKeyValues3Context* context = CreateResourceManifestContext();
	EXPECT_EQ(Describe(context), "<none>");
	AddResourceManifestEntry(context, "a.zmat");
	AddResourceManifestEntry(context, "b.zmdl");
	EXPECT_EQ(Describe(context), "a.zmat,b.zmdl");
	EXPECT_EQ(context->Root()->FindMemberNoHint(KV3MemberName_t("resourceManifest"))->GetArrayElement(0)->GetSubType(),
	          KV3_SUBTYPE_STRING);
	EXPECT_NE(ManifestText(context).find("resourceManifest"), std::string::npos);
	DestroyResourceManifestContext(context);
}

TEST(ResourceManifest, GroupedManifestGetsOneNameGroups)
{
	CKeyValues3Context* context = CreateResourceManifestContext();
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(context->Root(), &error, "{ resourceManifest = [ \"x.zmat\", [ \"g1.zmat\" ] ] }"))
	    << error.Get();
	AddResourceManifestEntry(context, "new.zmat");
	// The array already present makes the manifest grouped, so the new name gets an array of its
	// own; x.zmat stays bare.
	EXPECT_EQ(Describe(context), "x.zmat,[g1.zmat],[new.zmat]");
	DestroyResourceManifestContext(context);
}

TEST(ResourceManifest, SaveWithoutFileSystemWritesNothing)
{
	// GTEST_SKIP returns at once, so it comes before the context is created and leaves nothing to
	// destroy.
	if (g_pFullFileSystem)
		GTEST_SKIP() << "a file system is connected";
	CKeyValues3Context* context = CreateResourceManifestContext();
	AddResourceManifestEntry(context, "a.zmat");
	EXPECT_FALSE(SaveResourceManifest(context, "manifest.rmanifest", "GAME"));
	DestroyResourceManifestContext(context);
}
