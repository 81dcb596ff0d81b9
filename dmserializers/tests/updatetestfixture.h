// The update-step tests' fixture: untyped element creation (the only mode in which an old file is updated in
// place), reading a keyvalues2 text of an old version (which runs its format's steps), and a canonical text of
// the resulting graph that expected results are written in.
//
// The canonical text: one line per element header and per attribute, two spaces of indent per level.
//   #n Type "name"                      an element, numbered in order of first appearance
//   attr type value                     a scalar (values in the text form of the value encodings)
//   attr element #n Type "name"         an element value seen first here (its attributes follow, indented)
//   attr element #n                     an element value printed before
//   attr element none                   the invalid handle, or one that does not resolve
//   attr type_array [a, b]              a value array; element arrays list one entry per line
// Attributes appear in the order they were added, the element's name attribute excepted.
#pragma once

#include "dmxtestfixture.h"

#include <dmserializers/dmformatupdaters.h>

class DmxUpdateTest : public DmxTest
{
protected:
	void SetUp() override;

	// Reads the text (header included) in untyped mode, which brings it to its format's current version. False
	// when the read or an update step fails; *ppRoot gets the root when the read created one.
	static bool ReadAndUpdate(const std::string& text, CDmElement** ppRoot);
	// The canonical text of the graph under the element.
	static std::string Dump(const CDmElement* pRoot);
	// Reads, updates and dumps: "FAILED" (a line) when the update failed.
	std::string Updated(const std::string& text);
	// The text with every line's leading white space and every empty line dropped (expected texts are written
	// indented for reading).
	static std::string Trimmed(const std::string& text);
	// Reads a keyvalues2 body (no header: read as the current "dmx" version, so no step runs), hands the graph to
	// one step through the update walk (pass mark true) and dumps it; a failed step gives "FAILED" and the dump.
	std::string Stepped(DmElementStepFn_t step, const std::string& body);
};

// One row of a step table test: a name, the keyvalues2 body before, the canonical text after.
struct StepCase_t
{
	const char* m_pName;
	const char* m_pInput;
	const char* m_pExpected;
};
