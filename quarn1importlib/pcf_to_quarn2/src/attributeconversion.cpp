/*
 * Turns the attributes of old DMX elements into members of KeyValues3 tables.
 * ImportElementAttributes walks an element and gives each attribute to ImportAttribute, which
 * finds the new member name, and ImportAttributeValue then writes the typed value. An
 * element-valued attribute leads back through ImportElementAsClass into ImportElementAttributes,
 * and a shared chain of open elements bounds that recursion. After the walk, model and particle
 * references in the finished table are rewritten to new resource names. The table's _class must be
 * set before the walk because it selects the lookup rows, and the particle references need the
 * shared import paths.
 */
#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <datamodel/dmattribute.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/particlematerials.h>
#include <quarn1importlib/pathmapping.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// Handled by the structure of a definition or operator, never as settings.
const char* const s_SkipList[] = {"name", "id", "functionName", "renderers", "operators", "initializers", "emitters",
                                  "children", "forces", "constraints", "child", "m_Renderers", "m_Operators",
                                  "m_Initializers", "m_Emitters", "m_ForceGenerators", "m_Constraints",
                                  "m_Children", "bounding_box_control_point", "create in model"};

// Dropped without a warning when no member takes them.
const char* const s_QuietList[] = {"material", "sequence 0 model", "constrain radius to length",
                                   "tail color and alpha scale factor", "scale scroll by CP distance",
                                   "scale offset by CP distance", "texel_size", "texture_scroll_rate", "texture_offset",
                                   "scale texture by CP distance", "scale scroll by CP distance",
                                   "scale offset by CP distance", "subdivision_count", "draw through leafsystem",
                                   "external precache file"};

// Compared exactly with the type column of the attribute table, so the spaces inside it matter
// too.
const char* const s_ModelReferenceType = "CResourceExtReference< CWeakHandle< InfoForResourceTypeCModel > >";

const char* const s_ParticleReferenceMembers[] = {"m_hLowViolenceDef", "m_hFallback", "m_hReferenceReplacement",
                                                  "m_pszCullReplacementName"};

// The comparison ignores case, unlike the strcmp tests on single names in ImportAttribute.
template <size_t N>
bool InList(const char* const (&list)[N], const char* name)
{
	return std::any_of(std::begin(list), std::end(list), [name](const char* s) { return strcasecmp(s, name) == 0; });
}

// Applied only when the attribute table has no row.
struct FixedRename_t
{
	const char* m_pszOld;
	const char* m_pszNew;
};
const FixedRename_t s_FixedRenames[] = {
    {"operator time strength random scale max", "m_flOpStrengthMaxScale"},
    {"Additive amount", "m_flAdditiveAmount"},
    {"aplha field", "m_nFieldOutput"},
};

// A string attribute is returned whole; any other type goes through a text buffer of 512 bytes.
std::string AttributeText(const CDmAttribute* attribute)
{
	if (attribute->GetType() == AT_STRING)
		return attribute->GetStringValue() ? attribute->GetStringValue() : "";
	char text[512];
	attribute->GetValueAsString(text, sizeof(text));
	return text;
}

void SetFloats(KeyValues3* value, int n, const float* values, KV3SubType_t subType)
{
	value->SetFloatArray(n, values, subType);
}

// The elements whose settings are being converted, outermost first. An element setting converts the element it
// refers to as a nested table; in a damaged file such references can loop back or nest without end.
std::vector<const CDmElement*> s_ConversionChain;
constexpr size_t kMaxNestedElements = 256;
// Settings that share an element convert it once for every reference, so a few dozen elements of a damaged file that
// each refer twice to the next would ask for more tables than memory holds. One outermost conversion makes at most
// this many nested tables.
constexpr int kMaxNestedTables = 16384;
// Counts nested tables since the outermost conversion began. Depth alone is no bound: with 30
// elements that each refer twice to the next, the chain is only 30 long, yet the last element
// would be converted 2^29 times, about 537 million.
int s_nNestedTables = 0;
bool s_bNestedTablesReported = false;

// Keeps an element on the chain for as long as its attributes are being converted; the destructor
// removes it on every way out of the scope. An empty chain on entry means an outermost conversion,
// which starts with a fresh table count and may warn about the limit again.
struct ChainEntry_t
{
	explicit ChainEntry_t(const CDmElement* element)
	{
		if (s_ConversionChain.empty())
		{
			s_nNestedTables = 0;
			s_bNestedTablesReported = false;
		}
		s_ConversionChain.push_back(element);
	}
	~ChainEntry_t() { s_ConversionChain.pop_back(); }
	// A copy would pop the chain a second time and remove an element that is still being
	// converted.
	ChainEntry_t(const ChainEntry_t&) = delete;
	ChainEntry_t& operator=(const ChainEntry_t&) = delete;
};

// False, with a warning, when converting referenced here would loop back or nest too deep.
bool MayConvertNested(const CDmElement* owner, const CDmAttribute* attribute, const CDmElement* referenced)
{
	const char* ownerName = owner ? owner->GetName() : "";
	// Only elements still open count as a loop. Two settings that share an element one after the
	// other are both converted, because the first has left the chain by then.
	if (std::find(s_ConversionChain.begin(), s_ConversionChain.end(), referenced) != s_ConversionChain.end())
	{
		ReportParticleImportWarningF("WARNING: Element setting '%s' of '%s' refers back to '%s', which is being "
		                             "converted; it is left empty.\n",
		                             CDisplayText(attribute->GetName()).Get(), CDisplayText(ownerName).Get(),
		                             CDisplayText(referenced->GetName()).Get());
		return false;
	}
	// The chain includes the outermost element, so with 256 elements open the next one is refused.
	if (s_ConversionChain.size() >= kMaxNestedElements)
	{
		ReportParticleImportWarningF("WARNING: Element setting '%s' of '%s' nests deeper than %d elements; it is "
		                             "left empty.\n",
		                             CDisplayText(attribute->GetName()).Get(), CDisplayText(ownerName).Get(),
		                             int(kMaxNestedElements));
		return false;
	}
	// Without an element being converted this reference starts an outermost conversion of its own.
	if (!s_ConversionChain.empty() && s_nNestedTables >= kMaxNestedTables)
	{
		// Once the limit is reached, each further reference is refused, but only the first is
		// reported; otherwise a damaged file could flood the log.
		if (!s_bNestedTablesReported)
			ReportParticleImportWarningF("WARNING: Element settings of '%s' reach more than %d elements in all; "
			                             "'%s' of '%s' and the settings after it that hold elements are left "
			                             "empty.\n",
			                             CDisplayText(s_ConversionChain.front()->GetName()).Get(),
			                             kMaxNestedTables, CDisplayText(attribute->GetName()).Get(),
			                             CDisplayText(ownerName).Get());
		s_bNestedTablesReported = true;
		return false;
	}
	// Only accepted references are counted. For a reference outside any conversion the count does
	// not matter, as the ChainEntry_t that follows sets it back to zero.
	++s_nNestedTables;
	return true;
}
} // namespace

// Builds the new model resource name from an old path, with null taken as empty text. Slashes are
// unified first so that the prefix test needs one form only: "props\a.mdl" becomes "props/a.mdl",
// lacks the prefix and goes on as "models\props/a.mdl", while "Models\a.mdl" passes the test,
// which ignores case, and gets no second prefix.
std::string ConvertModelReference(const char* oldModel)
{
	std::string path = oldModel ? oldModel : "";
	std::replace(path.begin(), path.end(), '\\', '/');
	if (strncasecmp(path.c_str(), "models/", 7) != 0)
		path = "models\\" + path;
	CBufferString renamed;
	GenerateQuarn2Filename(path.c_str(), "zmdl", renamed);
	CBufferString fixed(renamed.Get());
	FixupResourceName(fixed); // its text is used even when the fix-up fails
	return fixed.Get();
}

// Writes one attribute under the given member name, with the subtype chosen by the attribute's
// type. The member is created before the type is looked at, so a refused element or an unsupported
// type still leaves it in the table without a converted value. When two attributes map to the same
// member, the later value replaces the earlier one.
void ImportAttributeValue(CDmElement* element, CDmAttribute* attribute, KeyValues3* table, const char* member)
{
	KeyValues3* value = table->FindOrCreateMember(member);
	switch (attribute->GetType())
	{
	case AT_ELEMENT:
		if (CDmElement* referenced = attribute->GetValueElement())
		{
			// The nested table gets an empty class name, so its own settings are matched only
			// against rows without an owner.
			if (MayConvertNested(element ? element : attribute->GetOwner(), attribute, referenced))
				ImportElementAsClass(value, referenced, "");
			else
			{
				// Cancels the increment that ends this function: the refused setting adds 0 to the
				// converted count and 1 to the dropped count.
				--GetParticleConversionCounts().m_nSettingsConverted;
				++GetParticleConversionCounts().m_nSettingsDropped;
			}
		}
		break;
	case AT_INT:
		value->SetInt(attribute->GetValue<int>(), KV3_SUBTYPE_INT32);
		break;
	case AT_FLOAT:
		value->SetDouble(double(attribute->GetValue<float>()), KV3_SUBTYPE_FLOAT32);
		break;
	case AT_BOOL:
		value->SetBool(attribute->GetValue<bool>());
		break;
	case AT_STRING:
		value->SetString(attribute->GetStringValue() ? attribute->GetStringValue() : "", KV3_SUBTYPE_STRING);
		break;
	case AT_COLOR:
		value->SetColor(attribute->GetValue<Color>());
		break;
	case AT_VECTOR2:
	{
		const Vec2D<float>& v = attribute->GetValue<Vec2D<float>>();
		const float f[2] = {v.x, v.y};
		SetFloats(value, 2, f, KV3_SUBTYPE_VECTOR2D);
		break;
	}
	case AT_VECTOR3:
	{
		const Vec3D<float>& v = attribute->GetValue<Vec3D<float>>();
		const float f[3] = {v.x, v.y, v.z};
		SetFloats(value, 3, f, KV3_SUBTYPE_VECTOR);
		break;
	}
	case AT_VECTOR4:
	{
		// Three components under the vector rule; the fourth has no place in a vector member.
		const Vec4D<float>& v = attribute->GetValue<Vec4D<float>>();
		const float f[3] = {v.x, v.y, v.z};
		SetFloats(value, 3, f, KV3_SUBTYPE_VECTOR);
		break;
	}
	case AT_QANGLE:
	{
		const QAngle& a = attribute->GetValue<QAngle>();
		const float f[3] = {a.x, a.y, a.z};
		SetFloats(value, 3, f, KV3_SUBTYPE_QANGLE);
		break;
	}
	default:
		ReportParticleImportWarningF("\t\t* WARNING: Cannot import attribute '%s' of type '%s' (target: %s)\n",
		                             CDisplayText(attribute->GetName()).Get(), attribute->GetTypeString(), member);
		// The same balance as for a refused element, since this case also reaches the final
		// increment.
		--GetParticleConversionCounts().m_nSettingsConverted;
		++GetParticleConversionCounts().m_nSettingsDropped;
		break;
	}
	++GetParticleConversionCounts().m_nSettingsConverted;
}

// Finds the new member for one old attribute and writes it. The sources are tried in order: the
// row of the element's class, the row without an owner, the inverted "operator enabled" flag, then
// the fixed renames. Names on the skip list return before any count is touched.
void ImportAttribute(CDmElement* element, CDmAttribute* attribute, KeyValues3* table, const char* className)
{
	const char* name = attribute->GetName();
	if (InList(s_SkipList, name))
		return;
	// An empty replacement name means there is none, so no member is written and nothing is
	// counted.
	if (std::strcmp(name, "cull_replacement_definition") == 0 && AttributeText(attribute).empty())
		return;

	const ParticleLookupRow_t* row = nullptr;
	if (className && *className)
		row = FindParticleLookupRow(ParticleAttributeLookupTable, className, name);
	// The class row must be tried first, so that a class can give a shared old name a member of
	// its own.
	if (!row)
		row = FindParticleLookupRow(ParticleAttributeLookupTable, nullptr, name);
	const char* member = row ? row->m_pszNew : nullptr;
	if (!member)
	{
		// The new flag has the opposite sense, so the value is negated: enabled = true is written
		// as m_bDisableOperator = false. It bypasses ImportAttributeValue and therefore counts
		// itself.
		if (std::strcmp(name, "operator enabled") == 0)
		{
			bool enabled = false;
			attribute->GetValueConverted(enabled);
			table->SetMemberBool("m_bDisableOperator", !enabled);
			++GetParticleConversionCounts().m_nSettingsConverted;
			return;
		}
		for (const FixedRename_t& rename : s_FixedRenames)
			if (std::strcmp(name, rename.m_pszOld) == 0)
				member = rename.m_pszNew;
	}
	if (!member)
	{
		++GetParticleConversionCounts().m_nSettingsDropped;
		// Quiet only suppresses the warning; the setting has already been counted as dropped.
		// Names in the path-parameter table are quiet because ImportPathParameters can take them
		// from the same operator in a separate pass.
		const bool quiet = InList(s_QuietList, name) ||
		                   FindParticleLookupRow(ParticleVisibilityInputTable, nullptr, name) ||
		                   FindParticleLookupRow(ParticlePathParameterTable, nullptr, name) ||
		                   std::strcmp(name, "readonly") == 0;
		if (!quiet)
			ReportParticleImportWarningF("WARNING: Failed to convert '%s' attribute named '%s' from element '%s' "
			                             "[context %s] - cannot find corresponding new name\n",
			                             attribute->GetTypeString(), CDisplayText(name).Get(),
			                             CDisplayText(element->GetName()).Get(), CDisplayText(className).Get());
		return;
	}
	ImportAttributeValue(element, attribute, table, member);
}

// Converts all attributes of an element into table, keeping members that a table already holds; a
// value that is not a table is replaced by an empty one. The two passes after the loop work on
// member names, so they also see members that were there before the call.
void ImportElementAttributes(CDmElement* element, KeyValues3* table)
{
	if (!element || !table)
		return;
	if (!table->IsTable())
		table->SetToEmptyTable();
	const ChainEntry_t converting(element);
	// Copied into a string, so the lookups do not lean on the table's own storage while the loop
	// adds members to it.
	const std::string className = table->GetMemberString("_class", "");
	for (CDmAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
		ImportAttribute(element, attribute, table, className.c_str());

	// Model references: members whose owner row types them as a model.
	for (int i = 0; i < table->GetMemberCount(); ++i)
	{
		KeyValues3* value = table->GetMember(i);
		if (!value || !value->IsString())
			continue;
		const ParticleLookupRow_t* row =
		    FindParticleLookupRowByMember(ParticleAttributeLookupTable, className.c_str(), table->GetMemberNameText(i));
		if (!row || !row->m_pszType || std::strcmp(row->m_pszType, s_ModelReferenceType) != 0)
			continue;
		const std::string model = ConvertModelReference(value->GetString());
		// The subtype changes from plain string to resource, which marks the text as a reference
		// to another asset.
		value->SetString(model.c_str(), KV3_SUBTYPE_RESOURCE);
		if (strcasecmp(element->GetName(), "Sequence Random From Model Activity") != 0)
			Warning("Found model %s in attr %s! Need to add support in importmdl!\n", CDisplayText(model.c_str()).Get(),
			        CDisplayText(element->GetName()).Get());
	}

	// Particle references point at new resource names, or at nothing.
	for (const char* member : s_ParticleReferenceMembers)
	{
		KeyValues3* value = table->FindMemberNoHint(member);
		if (!value)
			continue;
		// Taken as text whatever type the member has. An empty reference is left as it is.
		CUtlString text;
		value->ToUtlString(text);
		if (text.IsEmpty())
			continue;
		// The lookup uses the remap context of the file being converted, so SetupPCFImportPaths
		// must have filled the shared record. A name without an entry is replaced by empty text,
		// so the old name does not stay behind.
		char found[PARTICLE_PATH_SIZE] = {};
		if (!NameRemapTable_LookupParticleSystem(GetParticleImportPaths().m_szRemapContext, "zpcf", text.Get(), found,
		                                         sizeof(found)))
			found[0] = '\0';
		value->SetString(found, KV3_SUBTYPE_STRING);
	}
}

// The order matters: emptying the value removes stale members, and the class name has to be in
// place before ImportElementAttributes reads it.
void ImportElementAsClass(KeyValues3* value, CDmElement* element, const char* className)
{
	value->SetToEmptyTable();
	SetParticleClassName(value, className);
	ImportElementAttributes(element, value);
}

// Collects the path settings of an operator into a sub-table named pathMember. Attributes without
// a row in pathTable, or whose row has no new name, are passed over.
void ImportPathParameters(CDmElement* /*definition*/, CDmElement* oldOperator, KeyValues3* table,
                          const char* pathMember, const char* className, const ParticleLookupTable_t& pathTable)
{
	for (CDmAttribute* attribute = oldOperator->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		const ParticleLookupRow_t* row = FindParticleLookupRow(pathTable, nullptr, attribute->GetName());
		if (!row || !row->m_pszNew)
			continue;
		// The sub-table is made at the first matching attribute, so an operator without path
		// settings gets none. Later matches find it and add to it; a member of another type is
		// replaced.
		KeyValues3* sub = table->FindMemberNoHint(pathMember);
		if (!sub || !sub->IsTable())
		{
			sub = table->FindOrCreateMember(pathMember);
			sub->SetToEmptyTable();
			SetParticleClassName(sub, className);
		}
		ImportAttributeValue(oldOperator, attribute, sub, row->m_pszNew);
	}
}
