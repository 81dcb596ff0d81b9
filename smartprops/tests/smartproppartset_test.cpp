/*
 * Builds part sets by calls or from KV3 text and checks what they share, save, load, copy and
 * move. Parts and tables refer to resource names and to each other by index into the set, and back
 * to it through an owner pointer, so a copied or loaded set needs owners of its own. SaveSet and
 * LoadSet carry a set to text and back through the transfer contexts. The last test turns to
 * single attribute-table entries, which use the same contexts.
 */
#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartproppartset.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace smartproptest;

namespace
{
CResourceNameTyped PartSetName(const char* text)
{
	CResourceNameTyped name;
	name.SetName(text);
	return name;
}

std::string SaveSet(const CSmartPropPartSet& set)
{
	KeyValues3 root;
	// The set writes its members into this table through the context, so the text is taken from
	// root after Save.
	root.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&root);
	set.Save(context);
	return KV3Text(root);
}

void LoadSet(CSmartPropPartSet& set, const char* text, std::string* errors = nullptr)
{
	KeyValues3 root = ParseKV3(text);
	CKV3TransferLoadContext context;
	context.PushValue(&root);
	set.Load(context);
	// Get() may give null when nothing was reported, and a std::string must not be assigned a null
	// pointer, hence the empty text.
	if (errors)
		*errors = context.GetErrorText().Get() ? context.GetErrorText().Get() : "";
}

TEST(PartSet, TheLimitTurnsFurtherPartsIntoTheScratchPart)
{
	CSmartPropPartSet set;
	const CResourceNameTyped model = PartSetName("models/a.zmdl");
	for (int i = 0; i < SMARTPROP_MAX_PARTS; ++i)
		set.AddPart(model, -1, -1, -1, SMARTPROP_DEFORMATION_FULL);
	// One call past the limit still returns a part that can be written to, so a caller need not
	// test the result. The count stays at the limit.
	SmartPropPart_t& extra = set.AddPart(model, -1, -1, -1, SMARTPROP_DEFORMATION_FULL);
	EXPECT_EQ(&extra, &set.scratchPart);
	EXPECT_EQ(set.PartCount(), SMARTPROP_MAX_PARTS);
	EXPECT_EQ(set.m_ResourceNames.Count(), 1);
}

TEST(PartSet, ResourceNamesAreSharedAndEmptyNamesGetNone)
{
	CSmartPropPartSet set;
	EXPECT_EQ(set.AddPart(PartSetName("models/a.zmdl"), -1, -1, -1, 2).m_nResourceNameIndex, 0);
	// Case does not matter when names are shared, so this part gets index 0 again. The empty name
	// gets -1 and takes up no entry, which is why models/b.zmdl below receives 1 and not 2.
	EXPECT_EQ(set.AddPart(PartSetName("MODELS/A.zmdl"), -1, -1, -1, 2).m_nResourceNameIndex, 0);
	EXPECT_EQ(set.AddPart(PartSetName(""), -1, -1, -1, 2).m_nResourceNameIndex, -1);
	EXPECT_EQ(set.AddPart(PartSetName("models/b.zmdl"), -1, -1, -1, 2).m_nResourceNameIndex, 1);
	EXPECT_EQ(set.m_ResourceNames.Count(), 2);
	EXPECT_STREQ(set.m_Parts[1].GetResourceName().GetName(), "models/a.zmdl");
	EXPECT_STREQ(set.m_Parts[2].GetResourceName().GetName(), "");
}

TEST(PartSet, ReplacementMapsSaveSortedByKey)
{
	CSmartPropPartSet set;
	const int table = set.AddMaterialOverrideTable(-1);
	// The keys go in as 10, 2, -1 and must be written as -1, 2, 10. Sorted as text, "10" would
	// come before "2"; the order is that of the numbers, and it does not depend on the order of
	// insertion.
	set.m_MaterialOverrideTables[table].m_ReplacementTable.Insert(10, 1);
	set.m_MaterialOverrideTables[table].m_ReplacementTable.Insert(2, 3);
	set.m_MaterialOverrideTables[table].m_ReplacementTable.Insert(-1, 4);
	const std::string text = SaveSet(set);
	const size_t a = text.find("\"-1\""), b = text.find("\"2\""), c = text.find("\"10\"");
	// The searches must succeed before the positions are compared, since npos is the largest
	// size_t and would make the order checks meaningless.
	ASSERT_NE(a, std::string::npos) << text;
	ASSERT_NE(b, std::string::npos) << text;
	ASSERT_NE(c, std::string::npos) << text;
	EXPECT_LT(a, b);
	EXPECT_LT(b, c);
}

TEST(PartSet, MapsLoadFromArraysAndTablesAlike)
{
	CSmartPropPartSet fromArray, fromTable;
	// The entry with key 4 has no value and is dropped, so the array form yields the single pair 3
	// to 7. The table form gives the same pair from a key written as text.
	LoadSet(fromArray, "{ m_MaterialOverrideTables = [ { m_ReplacementTable = [ { key = 3 value = 7 }, { key = 4 } ] } ] }");
	LoadSet(fromTable, "{ m_MaterialOverrideTables = [ { m_ReplacementTable = { \"3\" = 7 } } ] }");
	for (CSmartPropPartSet* set : {&fromArray, &fromTable})
	{
		ASSERT_EQ(set->m_MaterialOverrideTables.Count(), 1);
		const CUtlHashMap<int32, int32>& map = set->m_MaterialOverrideTables[0].m_ReplacementTable;
		EXPECT_EQ(map.Count(), 1);
		const int slot = map.Find(3);
		ASSERT_GE(slot, 0);
		EXPECT_EQ(map.Element(slot), 7);
		// Loading has to set the owner too, not just AddMaterialOverrideTable.
		EXPECT_EQ(set->m_MaterialOverrideTables[0].owner, set);
	}
}

// m_pszValue is KV3 source, so a mode name carries its own quotes, and null leaves the key out.
// m_bReports tells whether the load must report a lossy cast.
struct ModeCase_t
{
	const char* m_pszValue;
	int32 m_nExpected;
	bool m_bReports;
};

TEST(PartSet, DeformationModesCastByNameOrNumber)
{
	// The number 1.5 is cut to 1 and reported. A missing key gives mode 0 without a report, since
	// nothing was cast.
	const ModeCase_t cases[] = {{"\"rigid\"", 1, false}, {"\"bent\"", 2, false}, {"1.5", 1, true}, {nullptr, 0, false}};
	for (const ModeCase_t& c : cases)
	{
		std::string text = "{ m_Parts = [ { ";
		if (c.m_pszValue)
			text += std::string("m_nDeformationMode = ") + c.m_pszValue;
		text += " } ] }";
		CSmartPropPartSet set;
		std::string errors;
		LoadSet(set, text.c_str(), &errors);
		ASSERT_EQ(set.PartCount(), 1);
		EXPECT_EQ(set.m_Parts[0].m_nDeformationMode, c.m_nExpected) << text;
		EXPECT_EQ(errors.find("loses value information") != std::string::npos, c.m_bReports) << errors;
	}
}

TEST(PartSet, TransformsLoadFromSevenOrEightNumbers)
{
	CSmartPropPartSet set;
	// The first part gives seven numbers and the second eight, with one more zero before the final
	// 1. Both must end up with scale one, z = 3 and an orientation whose w is 1.
	LoadSet(set, "{ m_Parts = [ { m_Transform = [1, 2, 3, 0, 0, 0, 1] }, { m_Transform = [1, 2, 3, 0, 0, 0, 0, 1] } ] }");
	ASSERT_EQ(set.PartCount(), 2);
	for (const SmartPropPart_t& part : set.m_Parts)
	{
		EXPECT_FLOAT_EQ(part.m_Transform.m_flScale, 1.0f);
		EXPECT_FLOAT_EQ(part.m_Transform.m_vPosition.z, 3.0f);
		EXPECT_FLOAT_EQ(part.m_Transform.m_orientation.w, 1.0f);
	}
}

TEST(PartSet, PartKeysHaveDefaults)
{
	CSmartPropPartSet set;
	SmartPropPart_t& part = set.AddPart(PartSetName("models/a.zmdl"), -1, -1, -1, 2);
	EXPECT_STREQ(part.GetEntityClassName(), "prop_static");
	EXPECT_TRUE(part.GetCastShadows());
	EXPECT_EQ(part.GetLodLevel(), -1);
	// Asked before the first key is added, so this also shows that the getters above supply their
	// defaults without creating entity keys.
	EXPECT_FALSE(part.HasEntityKeys());
	part.AddEntitySpawnFlag("start_asleep");
	ASSERT_TRUE(part.GetEntitySpawnFlags().IsArray());
	EXPECT_EQ(part.GetEntitySpawnFlags().GetArrayElementCount(), 1);
	// A class name stored in the entity keys takes the place of the prop_static default.
	// FindOrCreateEntityKeys returns the table to write into.
	part.FindOrCreateEntityKeys()->SetMemberString("classname", "prop_dynamic");
	EXPECT_STREQ(part.GetEntityClassName(), "prop_dynamic");
}

TEST(PartSet, TintOfAListedMaterialOutsideTheTableIsWhiteAndFalse)
{
	CSmartPropPartSet set;
	const int tints = set.AddMaterialTintTable(-1);
	set.SetMaterialTint(tints, PartSetName("materials/a.zmat"), Color(1, 2, 3, 4));
	// This puts the second material on the set's list of names but gives it no tint, which sets it
	// apart from the unlisted name asked for last.
	set.FindOrAddResourceName(PartSetName("materials/b.zmat"));
	SmartPropPart_t& part = set.AddPart(PartSetName("models/a.zmdl"), -1, -1, tints, 2);
	Color out(0, 0, 0, 0);
	EXPECT_TRUE(part.GetTintForMaterial("materials/a.zmat", out));
	EXPECT_EQ(out.GetRawColor(), Color(1, 2, 3, 4).GetRawColor());
	EXPECT_FALSE(part.GetTintForMaterial("materials/b.zmat", out));
	// The call before left 1, 2, 3, 4 in out, so white here proves that the failing lookup wrote
	// its fallback colour.
	EXPECT_EQ(out.GetRawColor(), Color(255, 255, 255, 255).GetRawColor());
	EXPECT_FALSE(part.GetTintForMaterial("materials/unlisted.zmat", out));
}

TEST(PartSet, CopiesOwnTheirPartsAndTables)
{
	CSmartPropPartSet set;
	const int table = set.AddMaterialOverrideTable(-1);
	set.SetMaterialReplacement(table, PartSetName("materials/a.zmat"), PartSetName("materials/b.zmat"));
	set.AddPart(PartSetName("models/a.zmdl"), -1, table, -1, 2);
	// Owner pointers copied as they stood would still lead to the source set, and lookups would
	// break once that set was gone. The copy must therefore point its parts and tables at itself.
	CSmartPropPartSet copy(set);
	EXPECT_EQ(copy.m_Parts[0].owner, &copy);
	EXPECT_EQ(copy.m_MaterialOverrideTables[0].owner, &copy);
	// This lookup runs from the part through its owner to the table, and from there to the
	// replacement name.
	EXPECT_STREQ(copy.m_Parts[0].GetMaterialOverrideTable()->GetReplacementName("materials/a.zmat").GetName(), "materials/b.zmat");
}

TEST(PartSet, SaveAndLoadGiveTheSameText)
{
	CSmartPropPartSet set;
	const int table = set.AddMaterialOverrideTable(-1);
	set.SetMaterialReplacement(table, PartSetName("materials/a.zmat"), PartSetName("materials/b.zmat"));
	const int tints = set.AddMaterialTintTable(-1);
	set.SetMaterialTint(tints, PartSetName("materials/a.zmat"), Color(9, 8, 7, 255));
	SmartPropPart_t& part = set.AddPart(PartSetName("models/a.zmdl"), -1, table, tints, SMARTPROP_DEFORMATION_RIGID);
	part.m_ElementPath.AddToTail(3);
	part.m_ElementPath.AddToTail(5);
	part.m_Transform.m_vPosition = Vector{1.0f, 2.0f, 3.0f};
	part.m_TintColor = Color(10, 20, 30, 40);
	// The keys value is made a table before a member is set on it.
	part.m_Keys.SetToEmptyTable();
	part.m_Keys.SetMemberInt("lodLevel", 2);
	const std::string first = SaveSet(set);
	CSmartPropPartSet loaded;
	LoadSet(loaded, first.c_str());
	// Comparing the two texts checks the saved fields together: whatever Load dropped or changed
	// would show in the second save.
	EXPECT_EQ(SaveSet(loaded), first);
	EXPECT_EQ(loaded.m_Parts[0].owner, &loaded);
	EXPECT_EQ(loaded.m_Parts[0].GetLodLevel(), 2);
}

TEST(PartSet, TransformMovesEveryPart)
{
	CSmartPropPartSet set;
	set.AddPart(PartSetName("models/a.zmdl"), -1, -1, -1, 2).m_Transform.m_vPosition = Vector{1.0f, 0.0f, 0.0f};
	CTransform move;
	move.m_vPosition = Vector{0.0f, 0.0f, 5.0f};
	move.m_flScale = 2.0f;
	// The move acts as the parent: the position is scaled first and then shifted, so x = 1 * 2 + 0
	// = 2 and z = 0 * 2 + 5 = 5. The scales multiply, 2 * 1 = 2.
	set.Transform(move);
	EXPECT_FLOAT_EQ(set.m_Parts[0].m_Transform.m_vPosition.x, 2.0f);
	EXPECT_FLOAT_EQ(set.m_Parts[0].m_Transform.m_vPosition.z, 5.0f);
	EXPECT_FLOAT_EQ(set.m_Parts[0].m_Transform.m_flScale, 2.0f);
}

// The same bits in every float of two placements; any NaN matches any NaN, whose payload no caller reads.
bool PartSetSameFloats(const CTransform& a, const CTransform& b)
{
	// The position's floats are reached by stepping on from x, which relies on x, y and z lying
	// next to each other. Scale and orientation are taken by name, so their place within
	// CTransform does not matter.
	const float* x = &a.m_vPosition.x;
	const float* y = &b.m_vPosition.x;
	const float* xs[8] = {x, x + 1, x + 2, &a.m_flScale, &a.m_orientation.x, &a.m_orientation.y, &a.m_orientation.z,
		&a.m_orientation.w};
	const float* ys[8] = {y, y + 1, y + 2, &b.m_flScale, &b.m_orientation.x, &b.m_orientation.y, &b.m_orientation.z,
		&b.m_orientation.w};
	for (int i = 0; i < 8; ++i)
	{
		if (std::isnan(*xs[i]) && std::isnan(*ys[i]))
			continue;
		// Comparing bytes tells 0.0 from -0.0, which == would treat as equal.
		if (std::memcmp(xs[i], ys[i], sizeof(float)) != 0)
			return false;
	}
	return true;
}

// Moving a set composes every part's placement exactly as ComposeTransforms does, bit for bit, whichever lane of the
// four-part groups a part falls in and for the parts left over: zero and vanishing rotations (identity), rotations in
// the opposite hemisphere, signed zeros, infinities and NaNs.
TEST(PartSet, TransformComposesEveryPartLikeComposeTransforms)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Components of 1e-25 are not zero, but their squares, 1e-50, vanish in a float, so a squared
	// length computed in floats comes out as zero. In the last case 3e38 overflows to infinity
	// under the parent scale of 1.5, and 1e-40 is a denormal.
	std::vector<CTransform> oddCases = {
		CTransform(Vector{1.0f, 2.0f, 3.0f}, 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 0.0f)),
		CTransform(Vector{-0.0f, 0.0f, -0.0f}, -0.0f, Quaternion(-0.0f, 0.0f, -0.0f, -0.0f)),
		CTransform(Vector{4.0f, -5.0f, 6.0f}, 0.5f, Quaternion(1e-25f, -1e-25f, 1e-25f, 1e-25f)),
		CTransform(Vector{0.25f, 0.5f, -8.0f}, 3.0f, Quaternion(0.1f, -0.7f, 0.2f, -0.68f)),
		CTransform(Vector{inf, 1.0f, -inf}, 1.0f, Quaternion(0.0f, 0.0f, 0.70710678f, 0.70710678f)),
		CTransform(Vector{1.0f, nan, 2.0f}, 2.0f, Quaternion(0.5f, 0.5f, 0.5f, 0.5f)),
		CTransform(Vector{7.0f, 8.0f, 9.0f}, 1.0f, Quaternion(nan, 0.0f, 0.0f, 1.0f)),
		CTransform(Vector{3e38f, -3e38f, 1e-40f}, 4.0f, Quaternion(-0.3f, 0.3f, -0.3f, -0.85f)),
	};
	// The fixed seed makes each run use the same numbers, so a failure can be repeated.
	uint32 seed = 12345u;
	const auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		// The shift keeps 24 bits, a value from 0 to 2^24 - 1 that a float can still hold exactly
		// once centred on zero. Dividing by 2^20 gives numbers from -8 up to just below 8; a seed
		// of 0 would give -8.
		return float(int32(seed >> 8) - (1 << 23)) / float(1 << 20);
	};
	// Eight written cases and seven generated ones make 15, so shifts 0 to 3 build sets of 15, 16,
	// 17 and 18 parts, with three, none, one and two parts after the last full group of four.
	for (int i = 0; i < 7; ++i)
	{
		oddCases.push_back(CTransform(Vector{next(), next(), next()}, next() * 0.25f,
			Quaternion(next(), next(), next(), next())));
	}
	// The parents are the default transform, a unit rotation with enlargement, a rotation with
	// negative w under a negative scale, and a zero quaternion, so the odd rotations are tried on
	// the parent's side as well.
	const CTransform parents[] = {
		CTransform(),
		CTransform(Vector{10.0f, -20.0f, 30.0f}, 1.5f, Quaternion(0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f)),
		CTransform(Vector{-1.0f, 0.0f, 2.0f}, -2.0f, Quaternion(-0.5f, 0.5f, -0.5f, -0.5f)),
		CTransform(Vector{0.0f, 0.0f, 0.0f}, 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 0.0f)),
	};
	for (const CTransform& parent : parents)
	{
		// Each shift puts every odd case into another lane; the counts leave one to three parts outside the groups.
		for (size_t shift = 0; shift < 4; ++shift)
		{
			CSmartPropPartSet set;
			std::vector<CTransform> before;
			for (size_t i = 0; i < oddCases.size() + shift; ++i)
			{
				// Case 0 lands at index shift, and the cases wrap around to fill the places before
				// it. With shift 1, part 0 is case 14 and part 1 is case 0. Adding the size before
				// subtracting keeps the unsigned index from wrapping below zero.
				const CTransform& child = oddCases[(i + oddCases.size() - shift) % oddCases.size()];
				set.AddPart(PartSetName("models/a.zmdl"), -1, -1, -1, 2).m_Transform = child;
				// Transform overwrites the parts in place, so their earlier placements are kept
				// here for computing the expected results.
				before.push_back(child);
			}
			set.Transform(parent);
			ASSERT_EQ(size_t(set.PartCount()), before.size());
			for (size_t i = 0; i < before.size(); ++i)
			{
				const CTransform expected = ComposeTransforms(parent, before[i]);
				const CTransform& got = set.m_Parts[int(i)].m_Transform;
				EXPECT_TRUE(PartSetSameFloats(expected, got))
					<< "part " << i << " shift " << shift << ": " << got.m_vPosition.x << " " << got.m_vPosition.y << " "
					<< got.m_vPosition.z << " s " << got.m_flScale << " q " << got.m_orientation.x << " "
					<< got.m_orientation.y << " " << got.m_orientation.z << " " << got.m_orientation.w << " expected "
					<< expected.m_vPosition.x << " " << expected.m_orientation.w;
			}
		}
	}
}

// An attribute-table entry reads its data type by name without regard to case (an unknown name is a string), by
// number with the cast reports, and as INVALID when the member is missing; its name is the text of whatever it holds.
TEST(PartSet, AttributeEntriesCastTheirDataType)
{
	// An empty m_pszError means that the load must report nothing at all; otherwise the text has
	// to occur somewhere in the report.
	struct Case_t
	{
		const char* m_pszText;
		int32 m_nDataType;
		const char* m_pszName;
		const char* m_pszError;
	};
	const Case_t cases[] = {
		{"{ m_Name = \"Height\" m_DataType = \"float\" m_Data = 2.5 }", 4, "Height", ""},
		{"{ m_Name = \"Height\" m_DataType = \"NO_SUCH_TYPE\" }", 1, "Height", ""},
		{"{ m_Name = \"Height\" }", 0, "Height", ""},
		{"{ m_Name = 12 m_DataType = 6 }", 6, "12", ""},
		{"{ m_DataType = true }", 1, "", ""},
		{"{ m_DataType = 2.5 }", 2, "", "Cast of 2.5"},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 value = ParseKV3(c.m_pszText);
		CKV3TransferLoadContext context;
		context.PushValue(&value);
		SmartPropAttributeEntry_t entry;
		entry.Load(&context);
		EXPECT_EQ(entry.m_DataType, c.m_nDataType) << c.m_pszText;
		// Two of the cases have no m_Name, so a null name is taken as empty text before the
		// comparison.
		EXPECT_STREQ(entry.m_Name.Get() ? entry.m_Name.Get() : "", c.m_pszName) << c.m_pszText;
		const std::string errors = context.GetErrorText().Get() ? context.GetErrorText().Get() : "";
		if (*c.m_pszError)
			EXPECT_NE(errors.find(c.m_pszError), std::string::npos) << c.m_pszText << ": " << errors;
		else
			EXPECT_EQ(errors, "") << c.m_pszText;
	}
	// Saved back, a known type is written by name and an unknown number as the number.
	SmartPropAttributeEntry_t entry;
	entry.m_Name.Set("Height");
	entry.m_DataType = 4;
	entry.m_Data.SetDouble(2.5);
	KeyValues3 saved;
	saved.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&saved);
	entry.Save(&save);
	// The type name is saved in upper case, although loading accepts "float" as well.
	EXPECT_EQ(KV3Text(saved), KV3Text(ParseKV3("{ m_Name = \"Height\" m_DataType = \"FLOAT\" m_Data = 2.5 }")));
	entry.m_DataType = 42;
	KeyValues3 numbered;
	numbered.SetToEmptyTable();
	CKV3TransferSaveContext again;
	again.PushValue(&numbered);
	entry.Save(&again);
	EXPECT_EQ(numbered.FindMemberNoHint(KV3MemberName_t("m_DataType"))->GetInt(), 42);
}
} // namespace
