// Typed parsing of one key value of a node, logging parse errors together with the key, the value and the node's
// unique id. Made on the stack for one (key, value) pair; callers try one key name after the other.
#pragma once

#include <plinth0/color.h>
#include <plinth0/errorlistener.h>
#include <plinth0/utlstring.h>

class CMapNode;
template <typename T>
struct Vec3D;
using Vector = Vec3D<float>;

class CParseKeyHelper : public IErrorListener
{
public:
	CParseKeyHelper(const CMapNode* node, const char* key, const char* value) : m_pNode(node), m_pKey(key), m_pValue(value)
	{
	}
	virtual ~CParseKeyHelper() = default;

	// Logs the prefix (with ": " when the message is not empty) and the message on "Dravik" with severity 3.
	void ReportError(const ParseErrorRecord_t& record) override;
	// "Parsing key=\"...\" with value=\"...\" on MapNode with uniqueID=..."
	bool DescribeContext(CBufferString& out) override;

	// Each converts the value when the helper's key equals name (case-blind) and answers true; the destination's
	// current value is the default a failed parse leaves in place. A null or empty key matches nothing.
	bool ParseUint8(const char* name, uint8* out);
	bool ParseInt32(const char* name, int32* out);
	bool ParseUint32(const char* name, uint32* out);
	bool ParseFloat32(const char* name, float32* out);
	bool ParseVector(const char* name, Vector* out);
	bool ParseString(const char* name, CUtlString* out);
	bool ParseColor(const char* name, Color* out);
	bool ParseBool(const char* name, bool* out);

	const char* GetKey() const { return m_pKey; }
	const char* GetValue() const { return m_pValue; }

private:
	bool Matches(const char* name) const;

	const CMapNode* m_pNode;
	const char* m_pKey;
	const char* m_pValue;
};
