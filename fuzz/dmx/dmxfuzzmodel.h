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
// byte asks. When the first byte's bit 3 is set the same bytes are read into another file first, so that the ids of the
// second read are in use and its id conflict mode decides what becomes of them (elements of another file to be
// replaced, taken over or read past).
inline void FuzzDmxRead(const uint8_t* data, size_t size, const char* header, bool bText)
{
	if (size < 1 || size > (1 << 20))
		return;
	CFuzzDataModel model;
	auto read = [&](const char* fileName, DmIdConflictMode_t mode, int flags) {
		CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
		buf.PutString(header);
		if (!bText)
			buf.PutChar(0);
		buf.Put(data + 1, static_cast<int>(size - 1));
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, fileName, mode, &hRoot, flags);
	};
	const int flags = DMX_READ_AS_IS | ((data[0] & 1) ? DMX_READ_PREFIX_ONLY : 0);
	const DmIdConflictMode_t mode = static_cast<DmIdConflictMode_t>((data[0] >> 1) & 3);
	if (data[0] & 8)
	{
		read("first.dmx", CR_DELETE_NEW, DMX_READ_AS_IS);
		read("second.dmx", mode, flags);
	}
	else
		read(nullptr, mode, flags);
}
