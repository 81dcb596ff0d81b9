// The lookup-table data file and the scans over the tables built from it.
#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// One data line split at its tabs: the table name first, then four texts in the order Column()
// uses, which is type, old name, new name and owner.
struct FileRow_t
{
	std::string m_Table;
	std::string m_Text[4];
	// Tells a "-" field from an empty one, since both leave m_Text as an empty string. Tests that
	// need a null pointer in the compiled table must look here and not at the text.
	bool m_bAbsent[4];
};

// Reads the rows in file order, skipping empty lines and lines that start with '#'. A file that
// cannot be opened gives an empty vector, which the row counts in the tests then reject.
std::vector<FileRow_t> ReadDataFile()
{
	std::vector<FileRow_t> rows;
	std::ifstream in(PCF_LOOKUP_TABLES_FILE);
	std::string line;
	while (std::getline(in, line))
	{
		if (line.empty() || line[0] == '#')
			continue;
		std::vector<std::string> fields;
		std::stringstream split(line);
		// getline yields no field after a final tab, so a line that ends in a tab has four fields
		// and fails the count below. An absent last column therefore has to be written as "-".
		for (std::string field; std::getline(split, field, '\t');)
			fields.push_back(field);
		// A wrong field count is reported but does not stop the read. ASSERT_EQ cannot be used
		// here because it returns without a value. The check after it skips the row, so fields[i +
		// 1] stays in range.
		EXPECT_EQ(fields.size(), 5u) << line;
		if (fields.size() != 5)
			continue;
		FileRow_t row;
		row.m_Table = fields[0];
		for (int i = 0; i < 4; ++i)
		{
			// Field 0 is the table name, so text i comes from field i + 1; the owner, i = 3, is
			// fields[4].
			row.m_bAbsent[i] = fields[i + 1] == "-";
			row.m_Text[i] = row.m_bAbsent[i] ? "" : fields[i + 1];
		}
		rows.push_back(row);
	}
	return rows;
}

// Copies the matching rows and keeps their file order, which the block checks and the row-by-row
// comparison depend on. A name that no row carries gives an empty vector.
std::vector<FileRow_t> RowsOf(const std::vector<FileRow_t>& rows, const std::string& table)
{
	std::vector<FileRow_t> out;
	for (const FileRow_t& row : rows)
		if (row.m_Table == table)
			out.push_back(row);
	return out;
}

std::string Lower(std::string s)
{
	// The cast matters: std::tolower is undefined for negative values other than EOF, and a plain
	// char may be negative.
	for (char& c : s)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return s;
}

// Gives a compiled row the same column numbers as FileRow_t::m_Text, so both sides can be compared
// by index. The index must be 0 to 3.
const char* Column(const ParticleLookupRow_t& row, int i)
{
	const char* const columns[4] = {row.m_pszType, row.m_pszOldName, row.m_pszNew, row.m_pszOwner};
	return columns[i];
}

const std::vector<FileRow_t>& DataRows()
{
	// The file is read once, on the first call, and the rows are then shared by all tests. A
	// malformed line is thus reported in whichever test asks first.
	static const std::vector<FileRow_t> s_Rows = ReadDataFile();
	return s_Rows;
}
} // namespace

// Every compiled table holds the data file's rows, in order, with "-" as an absent text.
TEST(ParticleLookupTableFile, CompiledTablesMatchTheDataFile)
{
	const std::pair<const char*, const ParticleLookupTable_t*> tables[] = {
	    {"operator", &ParticleOperatorLookupTable},       {"attribute", &ParticleAttributeLookupTable},
	    {"visibility", &ParticleVisibilityInputTable},    {"path", &ParticlePathParameterTable},
	    {"pathowner", &ParticlePathParametersOwnerTable}};
	size_t total = 0;
	for (const auto& [name, table] : tables)
	{
		const std::vector<FileRow_t> rows = RowsOf(DataRows(), name);
		total += rows.size();
		// Has to be an ASSERT: the loop below indexes the compiled rows up to the file's count and
		// would run past the array if the table were shorter.
		ASSERT_EQ(size_t(table->m_nRowCount), rows.size()) << name;
		for (size_t r = 0; r < rows.size(); ++r)
			for (int c = 0; c < 4; ++c)
			{
				const char* compiled = Column(table->m_pRows[r], c);
				// An absent text must be a null pointer. An empty string would not do, because an
				// owner of "" and no owner are different keys in a lookup.
				if (rows[r].m_bAbsent[c])
					EXPECT_EQ(compiled, nullptr) << name << " row " << r;
				else
					EXPECT_STREQ(compiled, rows[r].m_Text[c].c_str()) << name << " row " << r;
			}
	}
	// A row with a misspelled table name is picked up by none of the five RowsOf calls, so it
	// shows only as a difference between the two totals.
	EXPECT_EQ(total, DataRows().size()) << "a row names an unknown table";
	EXPECT_FALSE(ParticleOperatorLookupTable.m_bCaseSensitive);
	EXPECT_FALSE(ParticleAttributeLookupTable.m_bCaseSensitive);
	EXPECT_TRUE(ParticlePathParametersOwnerTable.m_bCaseSensitive);
}

// Operator rows: both class columns agree, the category is one of the six lists, and one category never names an
// old operator twice (the later row could never be reached).
TEST(ParticleLookupTableFile, OperatorRowsKeepTheirRules)
{
	// For operator rows the owner column holds the category, so these are the values allowed in
	// m_Text[3].
	const std::set<std::string> categories = {"renderers", "initializers", "emitters", "forces", "operators",
	                                          "constraints"};
	std::set<std::string> seen;
	const std::vector<FileRow_t> rows = RowsOf(DataRows(), "operator");
	EXPECT_GE(rows.size(), 250u);
	for (const FileRow_t& row : rows)
	{
		EXPECT_EQ(row.m_Text[0], row.m_Text[2]) << row.m_Text[1];
		// rfind with position 0 can match only at the start of the string, which makes it a prefix
		// test.
		EXPECT_TRUE(row.m_Text[0].rfind("C_OP_", 0) == 0 || row.m_Text[0].rfind("C_INIT_", 0) == 0) << row.m_Text[0];
		EXPECT_TRUE(categories.count(row.m_Text[3])) << row.m_Text[1];
		EXPECT_FALSE(row.m_bAbsent[1]);
		// The key follows the lookup: the category is kept as written because owners compare
		// exactly, while the name is lowered because this table ignores case. "Movement Basic"
		// under "operators" becomes "operators|movement basic", and insert reports false for a
		// second one.
		EXPECT_TRUE(seen.insert(row.m_Text[3] + "|" + Lower(row.m_Text[1])).second)
		    << "duplicate operator " << row.m_Text[1];
	}
}

// Attribute rows: rows without owner come first; no owner and old name pair repeats; every owner block is one run
// of rows that ends with the operator rows (the last 18 rows without owner) in their order.
TEST(ParticleLookupTableFile, AttributeRowsKeepTheirBlockLayout)
{
	const std::vector<FileRow_t> rows = RowsOf(DataRows(), "attribute");
	std::vector<FileRow_t> unowned;
	size_t i = 0;
	// The index is kept after the loop: it then stands on the first row with an owner, where the
	// block walk further down begins.
	for (; i < rows.size() && rows[i].m_bAbsent[3]; ++i)
		unowned.push_back(rows[i]);
	// Must hold before the next line, which steps 18 back from the end of the vector.
	ASSERT_GE(unowned.size(), 18u);
	const std::vector<FileRow_t> operatorRows(unowned.end() - 18, unowned.end());
	// Pins where the run of 18 begins. If a row were added behind it, the window would slide by
	// one and its first row would no longer be this one.
	EXPECT_EQ(operatorRows.front().m_Text[1], "operator start fadein");

	std::set<std::string> pairs;
	std::set<std::string> finishedOwners;
	for (const FileRow_t& row : rows)
	{
		EXPECT_FALSE(row.m_bAbsent[0] || row.m_bAbsent[1] || row.m_bAbsent[2]) << row.m_Text[1];
		// Rows without owner have an empty text there, so their keys start with "|" and cannot
		// clash with those of an owner. The same old name may thus appear once for each owner.
		EXPECT_TRUE(pairs.insert(row.m_Text[3] + "|" + Lower(row.m_Text[1])).second)
		    << "owner " << row.m_Text[3] << " repeats " << row.m_Text[1];
	}
	while (i < rows.size())
	{
		ASSERT_FALSE(rows[i].m_bAbsent[3]) << "a row without owner after the owner blocks: " << rows[i].m_Text[1];
		const std::string owner = rows[i].m_Text[3];
		// An owner is entered when its run starts, so meeting it again after another owner's rows
		// makes insert return false.
		EXPECT_TRUE(finishedOwners.insert(owner).second) << "the block of " << owner << " is split";
		size_t end = i;
		while (end < rows.size() && !rows[end].m_bAbsent[3] && rows[end].m_Text[3] == owner)
			++end;
		ASSERT_GE(end - i, 18u) << owner;
		for (size_t k = 0; k < 18; ++k)
		{
			// Counts back from the end of the block, as the owner's own rows come first. For a
			// block from i = 100 to end = 130, k = 0 is row 112 and k = 17 is row 129; rows 100 to
			// 111 are the owner's own.
			const FileRow_t& row = rows[end - 18 + k];
			EXPECT_EQ(row.m_Text[1], operatorRows[k].m_Text[1]) << owner;
			EXPECT_EQ(row.m_Text[2], operatorRows[k].m_Text[2]) << owner;
			EXPECT_EQ(row.m_Text[0], operatorRows[k].m_Text[0]) << owner;
		}
		i = end;
	}
}

// Visibility and path rows have no owner; path-owner rows name "CPathParameters" and an operator class of the
// operator table.
TEST(ParticleLookupTableFile, SmallTablesKeepTheirRules)
{
	for (const char* table : {"visibility", "path"})
		for (const FileRow_t& row : RowsOf(DataRows(), table))
		{
			EXPECT_TRUE(row.m_bAbsent[3]) << table << " " << row.m_Text[1];
			EXPECT_EQ(row.m_Text[2].rfind("m_", 0), 0u) << row.m_Text[2];
		}
	// In the path-owner table the old-name column holds an operator class, so it is checked
	// against the classes collected here.
	std::set<std::string> operatorClasses;
	for (const FileRow_t& row : RowsOf(DataRows(), "operator"))
		operatorClasses.insert(row.m_Text[0]);
	for (const FileRow_t& row : RowsOf(DataRows(), "pathowner"))
	{
		EXPECT_EQ(row.m_Text[0], "CPathParameters");
		EXPECT_TRUE(operatorClasses.count(row.m_Text[1])) << row.m_Text[1];
		EXPECT_TRUE(row.m_bAbsent[3]);
	}
}

// One question to the operator table. The category is passed as the owner argument, and a null
// expectation means that no row may be found.
struct OperatorLookupCase_t
{
	const char* m_pszCategory;
	const char* m_pszName;
	const char* m_pszExpected; // nullptr: no row
};

class ParticleOperatorLookup : public ::testing::TestWithParam<OperatorLookupCase_t>
{
};

TEST_P(ParticleOperatorLookup, FindsTheFirstRowOfTheCategory)
{
	const OperatorLookupCase_t& c = GetParam();
	const ParticleLookupRow_t* row = FindParticleLookupRow(ParticleOperatorLookupTable, c.m_pszCategory, c.m_pszName);
	if (!c.m_pszExpected)
		EXPECT_EQ(row, nullptr);
	else
	{
		ASSERT_NE(row, nullptr);
		EXPECT_STREQ(row->m_pszNew, c.m_pszExpected);
	}
}

// The pairs show which part of the key is strict: "RENDER_SPRITES" is found in any letter case,
// but "Renderers" is not a category. A null category finds nothing because each operator row has
// one. "Windw Force" is the spelling the table is asked for and must stay as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleOperatorLookup,
    ::testing::Values(OperatorLookupCase_t{"operators", "Alpha Fade In Random", "C_OP_FadeIn"},
                      OperatorLookupCase_t{"initializers", "Alpha Fade In Random", nullptr},
                      OperatorLookupCase_t{"renderers", "RENDER_SPRITES", "C_OP_RenderSprites"},
                      OperatorLookupCase_t{"Renderers", "render_sprites", nullptr},
                      OperatorLookupCase_t{"constraints", "Collision via traces", "C_OP_WorldTraceConstraint"},
                      OperatorLookupCase_t{"forces", "Windw Force", "C_OP_WindForce"},
                      OperatorLookupCase_t{nullptr, "render_sprites", nullptr}));

TEST(ParticleLookupTables, AttributeScanHonoursOwner)
{
	const ParticleLookupRow_t* owned = FindParticleLookupRow(ParticleAttributeLookupTable, "C_OP_FadeIn", "FADE IN TIME MIN");
	ASSERT_NE(owned, nullptr);
	EXPECT_STREQ(owned->m_pszNew, "m_flFadeInTimeMin");
	// An owner row is never found without its owner, and the owner compares exactly.
	EXPECT_EQ(FindParticleLookupRow(ParticleAttributeLookupTable, nullptr, "fade in time min"), nullptr);
	EXPECT_EQ(FindParticleLookupRow(ParticleAttributeLookupTable, "c_op_fadein", "fade in time min"), nullptr);
	const ParticleLookupRow_t* unowned = FindParticleLookupRow(ParticleAttributeLookupTable, nullptr, "Max_Particles");
	ASSERT_NE(unowned, nullptr);
	EXPECT_STREQ(unowned->m_pszNew, "m_nMaxParticles");
	// The model-reference scan compares owner and member without regard to case, and skips rows without owner.
	const ParticleLookupRow_t* byMember =
	    FindParticleLookupRowByMember(ParticleAttributeLookupTable, "c_op_fadein", "M_FLFADEINTIMEMAX");
	ASSERT_NE(byMember, nullptr);
	EXPECT_STREQ(byMember->m_pszOldName, "fade in time max");
	EXPECT_EQ(FindParticleLookupRowByMember(ParticleAttributeLookupTable, nullptr, "m_nMaxParticles"), nullptr);
}

TEST(ParticleLookupTables, PathTablesTakeTheFirstRowAndCompareClassesExactly)
{
	const ParticleLookupRow_t* bulge = FindParticleLookupRow(ParticlePathParameterTable, nullptr, "Random Bulge");
	ASSERT_NE(bulge, nullptr);
	EXPECT_STREQ(bulge->m_pszNew, "m_flBulge");
	// The class name goes in as the old name, with no owner. This table is case-sensitive, so the
	// lower-case spelling below finds nothing.
	const ParticleLookupRow_t* owner =
	    FindParticleLookupRow(ParticlePathParametersOwnerTable, nullptr, "C_OP_ConstrainDistanceToPath");
	ASSERT_NE(owner, nullptr);
	EXPECT_STREQ(owner->m_pszNew, "m_PathParameters");
	EXPECT_EQ(FindParticleLookupRow(ParticlePathParametersOwnerTable, nullptr, "c_op_constraindistancetopath"), nullptr);
	EXPECT_NE(FindParticleLookupRow(ParticleVisibilityInputTable, nullptr, "visibility proxy radius"), nullptr);
}

// The start-up descriptors count what the data file holds, in registration order, with the unread table empty.
TEST(ParticleLookupTableFile, DescriptorsCountTheDataFile)
{
	const ParticleLookupTable_t* const* descriptors = GetParticleLookupTableDescriptors();
	// The index is the registration position. The null at 2 marks the table that has no rows in
	// the data file and is expected to be empty.
	const char* const names[PARTICLE_LOOKUP_TABLE_COUNT] = {"operator", "attribute", nullptr,
	                                                        "visibility", "path",      "pathowner"};
	const bool caseSensitive[PARTICLE_LOOKUP_TABLE_COUNT] = {false, false, true, false, false, true};
	for (int i = 0; i < PARTICLE_LOOKUP_TABLE_COUNT; ++i)
	{
		const size_t expected = names[i] ? RowsOf(DataRows(), names[i]).size() : 0;
		EXPECT_EQ(size_t(descriptors[i]->m_nRowCount), expected) << i;
		EXPECT_EQ(descriptors[i]->m_bCaseSensitive, caseSensitive[i]) << i;
	}
	// These fixed counts have to be changed together with the data file. The attribute table's
	// count is compared with the file only.
	EXPECT_EQ(descriptors[0]->m_nRowCount, 250);
	EXPECT_EQ(descriptors[3]->m_nRowCount, 15);
	EXPECT_EQ(descriptors[4]->m_nRowCount, 6);
	EXPECT_EQ(descriptors[5]->m_nRowCount, 5);
}

namespace
{
std::string Cased(const char* text, bool upper)
{
	std::string out(text);
	for (char& c : out)
		c = char(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
	return out;
}

// The rules of a lookup, row by row from the top: the answer every faster form must give.
const ParticleLookupRow_t* ScanByOldName(const ParticleLookupTable_t& table, const char* owner, const char* oldName)
{
	for (int32 i = 0; i < table.m_nRowCount; ++i)
	{
		const ParticleLookupRow_t& row = table.m_pRows[i];
		// Two owners agree if both are null or both have the same text. With just one of them
		// null, the pointer comparison gives false, so an owned row is not found without its
		// owner.
		const bool sameOwner = row.m_pszOwner && owner ? std::string(row.m_pszOwner) == owner : row.m_pszOwner == owner;
		const bool sameName = row.m_pszOldName && (table.m_bCaseSensitive ? std::string(row.m_pszOldName) == oldName
		                                                                   : strcasecmp(row.m_pszOldName, oldName) == 0);
		if (sameOwner && sameName)
			return &row;
	}
	return nullptr;
}

// Ignores case for owner and member whatever the table's m_bCaseSensitive says. Both arguments
// must be non-null, as strcasecmp reads them.
const ParticleLookupRow_t* ScanByMember(const ParticleLookupTable_t& table, const char* owner, const char* member)
{
	for (int32 i = 0; i < table.m_nRowCount; ++i)
	{
		const ParticleLookupRow_t& row = table.m_pRows[i];
		if (row.m_pszOwner && row.m_pszNew && strcasecmp(row.m_pszOwner, owner) == 0 &&
		    strcasecmp(row.m_pszNew, member) == 0)
			return &row;
	}
	return nullptr;
}
} // namespace

// Every row of every table asked for by its own texts, in either letter case, and with the owner left out or given
// in another case, gets the row a scan from the top gives: the first of its key, or none where the owner or a
// case-sensitive name must match exactly.
TEST(ParticleLookupTables, EveryQuestionGetsTheRowAScanFromTheTopGives)
{
	const ParticleLookupTable_t* const* tables = GetParticleLookupTableDescriptors();
	int asked = 0;
	for (int t = 0; t < PARTICLE_LOOKUP_TABLE_COUNT; ++t)
	{
		const ParticleLookupTable_t& table = *tables[t];
		for (int32 i = 0; i < table.m_nRowCount; ++i)
		{
			const ParticleLookupRow_t& row = table.m_pRows[i];
			for (bool upper : {false, true})
			{
				const std::string ownerCased = row.m_pszOwner ? Cased(row.m_pszOwner, upper) : std::string();
				// For owner "C_OP_FadeIn" and upper = false this asks with "C_OP_FadeIn", with
				// null and with "c_op_fadein". A row without owner asks with null three times. The
				// last pointer refers to ownerCased, which must outlive the array.
				const char* owners[] = {row.m_pszOwner, nullptr, row.m_pszOwner ? ownerCased.c_str() : nullptr};
				if (row.m_pszOldName)
				{
					const std::string name = Cased(row.m_pszOldName, upper);
					for (const char* owner : owners)
					{
						// Compares row addresses and not texts, so a later row with the same key
						// counts as a wrong answer.
						EXPECT_EQ(FindParticleLookupRow(table, owner, name.c_str()), ScanByOldName(table, owner, name.c_str()))
						    << t << " " << name << " " << (owner ? owner : "-");
						EXPECT_EQ(FindParticleLookupRow(table, owner, row.m_pszOldName),
						          ScanByOldName(table, owner, row.m_pszOldName))
						    << t << " " << row.m_pszOldName;
						// Six per row with an old name: two letter cases times three owners. The
						// 250 operator rows alone give 1500, so the lower bound of 1000 at the end
						// catches loops that ran over empty tables.
						++asked;
					}
				}
				if (row.m_pszOwner && row.m_pszNew)
				{
					const std::string member = Cased(row.m_pszNew, upper);
					EXPECT_EQ(FindParticleLookupRowByMember(table, ownerCased.c_str(), member.c_str()),
					          ScanByMember(table, ownerCased.c_str(), member.c_str()))
					    << t << " " << member;
					// Without this, two null answers would pass the comparison above. The scan
					// must find at least the row the texts came from.
					EXPECT_NE(ScanByMember(table, ownerCased.c_str(), member.c_str()), nullptr);
				}
			}
		}
	}
	EXPECT_GT(asked, 1000);
	EXPECT_EQ(FindParticleLookupRow(ParticleAttributeLookupTable, nullptr, "no such attribute"), nullptr);
	// Null names are asked directly and not compared with the scans, which would read through the
	// null pointer.
	EXPECT_EQ(FindParticleLookupRow(ParticleAttributeLookupTable, nullptr, nullptr), nullptr);
	EXPECT_EQ(FindParticleLookupRowByMember(ParticleAttributeLookupTable, "C_OP_FadeIn", nullptr), nullptr);
}
