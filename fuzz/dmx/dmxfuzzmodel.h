// A fresh data model per input with the DMX encodings and formats registered, and logging kept quiet.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>


// One data model for the whole run (making one per input is slow); every element an input made is destroyed after it.
class CFuzzDataModel
{
public:
	CFuzzDataModel()
	{
		static bool s_bReady = [] {
			LoggingSystem_PushLoggingState(false, true);
			InstallDmElementFactories();
			g_pDataModel->SetUndoEnabled(false);
			InstallDmxEncodings();
			InstallDmxFormatUpdaters();
			return true;
		}();
		(void)s_bReady;
	}
	~CFuzzDataModel()
	{
		g_pDmElementFramework->FlushChanges();
		for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
			g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
		CUtlVector<DmElementHandle_t> rest;
		for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
			 h = g_pDataModel->NextAllocatedElement(h))
			rest.AddToTail(h);
		for (int i = 0; i < rest.Count(); ++i)
			if (g_pDataModel->GetElement(rest[i]))
				g_pDataModel->DeleteElement(rest[i], 0);
	}
};

// Reads the bytes as one encoding's body (header line in front), as-is and with the prefix-only flag as the first
// byte asks.
inline void FuzzDmxRead(const uint8_t* data, size_t size, const char* header, bool bText)
{
	if (size < 1 || size > (1 << 20))
		return;
	CFuzzDataModel model;
	CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
	buf.PutString(header);
	if (!bText)
		buf.PutChar(0);
	buf.Put(data + 1, static_cast<int>(size - 1));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	const int flags = DMX_READ_AS_IS | ((data[0] & 1) ? DMX_READ_PREFIX_ONLY : 0);
	g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, static_cast<DmIdConflictMode_t>((data[0] >> 1) & 3),
		&hRoot, flags);
}
