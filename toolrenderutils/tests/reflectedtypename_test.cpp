// Reflected type names: the name the compiler gives a type, without a leading class keyword, made once.
#include <toolrenderutils/reflectedtypename.h>

#include <gtest/gtest.h>

#include <cstring>

struct ReflectedTestRecord
{
};

TEST(ReflectedTypeName, TheMaterialAttributeTagIsNamedAsItsInterface)
{
	const ReflectedTypeName_t& name = GetReflectedTypeName<IMaterialAttributeAnimTag>();
	EXPECT_STREQ(name.m_pName, "IMaterialAttributeAnimTag");
	EXPECT_EQ(name.m_Token, CUtlStringToken("IMaterialAttributeAnimTag"));
	// Made once: the same record every time.
	EXPECT_EQ(&GetReflectedTypeName<IMaterialAttributeAnimTag>(), &name);
	EXPECT_STREQ(GetReflectedTypeName<int>().m_pName, "int");
	EXPECT_STREQ(GetReflectedTypeName<ReflectedTestRecord>().m_pName, "ReflectedTestRecord");
}

TEST(ReflectedTypeName, TheNameIsCutFromTheSignatureAndLosesItsKeyword)
{
	const char* floatSignature = "Name Get() [with T = float]";
	char out[600];
	reflectedtypename::ExtractTypeName("Name Get() [with T = class Foo]", floatSignature, out, sizeof(out));
	EXPECT_STREQ(out, "Foo");
	reflectedtypename::ExtractTypeName("Name Get() [with T = struct Bar]", floatSignature, out, sizeof(out));
	EXPECT_STREQ(out, "Bar");
	reflectedtypename::ExtractTypeName("Name Get() [with T = union U]", floatSignature, out, sizeof(out));
	EXPECT_STREQ(out, "U");
	// At most 512 characters are kept.
	const std::string longName(700, 'x');
	reflectedtypename::ExtractTypeName(("Name Get() [with T = " + longName + "]").c_str(), floatSignature, out,
		sizeof(out));
	EXPECT_EQ(std::strlen(out), 512u);
	// A signature too short to hold a name leaves the buffer alone.
	std::strcpy(out, "UnknownType");
	reflectedtypename::ExtractTypeName("x", floatSignature, out, sizeof(out));
	EXPECT_STREQ(out, "UnknownType");
}
