// Text pieces of the depot record file: field escaping, statement fields, action names and revision suffixes.
#pragma once

#include <plinth0/platform.h>

#include <string>
#include <vector>

namespace depot
{
// "\\", "\t", "\n", "\r" for those characters, so a field never holds a separator or a line end.
std::string EscapeField(const std::string& text);
// False for a backslash followed by anything else, or a trailing one.
bool UnescapeField(const std::string& text, std::string& out);
// Splits a line at tabs (fields still escaped).
std::vector<std::string> SplitFields(const std::string& line);
// Whole-text decimal parse (optional '-'); false on anything else or overflow.
bool ParseInt(const std::string& text, int64& out);

// "add", "edit", "delete", "integrate" for P4_ACTION_*; null for anything else.
const char* OpenedActionName(int action);
// Inverse of OpenedActionName; 0 when unknown.
int OpenedActionFromName(const std::string& name);

// Actions of submitted revisions.
enum RevisionAction_t
{
	REV_ADD,
	REV_EDIT,
	REV_DELETE,
	REV_BRANCH,
	REV_INTEGRATE,
	REV_COUNT,
};
const char* RevisionActionName(int action);
// -1 when unknown.
int RevisionActionFromName(const std::string& name);

// Which revision a path names.
enum RevisionSpecKind_t
{
	SPEC_HEAD,
	SPEC_CHANGELIST,
	SPEC_HAVE,
	SPEC_REVISION,
};

struct RevisionSpec_t
{
	RevisionSpecKind_t m_nKind = SPEC_HEAD;
	int m_nNumber = 0;
};

// Splits "path@12", "path#have", "path#head", "path#3" into the path and the revision. A suffix that is none of
// these (or an '@'/'#' before the last separator) belongs to the name, which then names the head revision.
void SplitRevisionSpec(const char* text, std::string& path, RevisionSpec_t& spec);
} // namespace depot
