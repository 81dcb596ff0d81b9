// The three kinds of DMX plug-ins the data model keeps lists of: encodings (serializers), formats (format updaters)
// and legacy formats (legacy updaters), with the header record of a DMX file.
#pragma once

#include <datamodel/dmhandles.h>

class CUtlBuffer;
class CDmElement;

// What a read does with an element id that is already in use.
enum DmIdConflictMode_t
{
	CR_DELETE_NEW = 0,       // keep the existing element
	CR_DELETE_OLD = 1,       // replace the existing element
	CR_COPY_NEW = 2,         // give the element read a new id
	CR_FORCE_COPY = 3,       // always give new ids
};

// Flags of Unserialize.
enum DmxUnserializeFlags_t
{
	DMX_READ_PREFIX_ONLY = 0x1, // the reader returns the prefix element as root
	DMX_READ_AS_IS = 0x2,       // no conversion and no format update
};

constexpr int DMX_MAX_HEADER_LENGTH = 168;
constexpr int DMX_MAX_NAME_LENGTH = 64;

struct DmxHeader_t
{
	char encodingName[DMX_MAX_NAME_LENGTH];
	int nEncodingVersion;
	char formatName[DMX_MAX_NAME_LENGTH];
	int nFormatVersion;

	DmxHeader_t() : nEncodingVersion(-1), nFormatVersion(-1)
	{
		encodingName[0] = 0;
		formatName[0] = 0;
	}
};

class IDmSerializer
{
public:
	virtual const char* GetName() const = 0;
	virtual const char* GetDescription() const = 0;
	virtual bool IsBinaryFormat() const = 0;
	virtual bool StoresVersionInFile() const = 0;
	virtual int GetCurrentVersion() const = 0;
	virtual bool Serialize(CUtlBuffer& buf, CDmElement* pRoot) = 0;
	virtual bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
		int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict, CDmElement** ppRoot, int flags) = 0;
	virtual const char* GetImportedFormat() const = 0;
	virtual int GetImportedVersion() const = 0;

protected:
	virtual ~IDmSerializer() = default;
};

class IDmFormatUpdater
{
public:
	virtual const char* GetName() const = 0;
	virtual const char* GetDescription() const = 0;
	virtual const char* GetExtension() const = 0;
	virtual int GetCurrentVersion() const = 0;
	virtual const char* GetDefaultEncoding() const = 0;
	virtual bool Update(CDmElement** ppRoot, int sourceVersion) = 0;

protected:
	virtual ~IDmFormatUpdater() = default;
};

class IDmLegacyUpdater
{
public:
	virtual const char* GetName() const = 0;
	virtual bool IsLatestVersion() const = 0;
	virtual bool Update(CDmElement** ppRoot) = 0;
	virtual void DoFixup(CDmElement* pRoot) = 0;

protected:
	virtual ~IDmLegacyUpdater() = default;
};
