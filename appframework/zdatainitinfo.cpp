/*
 * Turns a parse error record into an editor-style notification and posts it. BuildNotification
 * fills the message, taking the source place from the current value or else the fallback value,
 * and ReportError packs that place again for ZNotifyPostAt.
 */
#include <appframework/zdatainitinfo.h>

#include <appframework/znotify.h>
#include <keyvalues3/keyvalues3.h>

namespace
{
// Every record reaching a listener is an error: the record carries no severity of its own.
constexpr int32 kRecordSeverity = 2;
} // namespace

bool ZDataInitInfo_t::BuildNotification(const ParseErrorRecord_t& record, ZNotifyMessage* out) const
{
	// An empty group name turns reporting off and leaves *out untouched; the pointer itself must
	// not be null.
	if (!*m_pszGroupName)
		return false;
	*out = ZNotifyMessage();
	out->m_Group.Set(m_pszGroupName);
	out->m_Message.Format("%s: %s", m_pszDisplayName, record.m_pMessage ? record.m_pMessage : "");
	out->m_nType = kRecordSeverity; // severities 0, 1, 2 are the notification types info, warn, error
	out->m_nPriority = ZNOTIFY_PRIORITY_DEFAULT;
	const KeyValues3* value = m_pCurrentValue;
	if (!value || !value->HasMetadata())
		value = m_pFallbackValue;
	const bool hasPlace = value && value->HasMetadata();
	const char* file = hasPlace ? value->GetMetadataFileName() : "";
	out->m_SourceFile.Set(file ? file : "");
	out->m_SourceFileSearchPath.Set("CONTENT");
	const uint64 position = hasPlace ? value->GetMetadataPosition() : 0;
	out->m_nSourceLine = int32(uint32(position));
	out->m_nSourceColumn = int32(uint32(position >> 32));
	return true;
}

void ZDataInitInfo_t::ReportError(const ParseErrorRecord_t& record)
{
	ZNotifyMessage m;
	if (!BuildNotification(record, &m))
		return;
	ZNotifyPostAt(m.m_Group.Get(), m.m_Message.Get(), m.m_nType, m.m_nPriority, m.m_SourceFile.Get(),
	              m.m_SourceFileSearchPath.Get(),
	              uint64(uint32(m.m_nSourceLine)) | (uint64(uint32(m.m_nSourceColumn)) << 32));
}
