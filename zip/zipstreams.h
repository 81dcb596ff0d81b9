// The output streams an archive is written to: a growable buffer, a stdio file or a POSIX file descriptor.
#pragma once

#include <zip/zip_utils.h>

#include <plinth0/utlbuffer.h>

#include <cstdio>

class IWriteStream
{
public:
	virtual void Put(const void* data, int32 length) = 0;
	// Current position; 0xFFFFFFFF when the position cannot be known.
	virtual uint32 Tell() = 0;
	// Position as a 64-bit number, -1 when unknown; the writer checks limits with it.
	virtual int64 Position() = 0;
	// True once any Put failed.
	virtual bool Failed() const = 0;
	// Lets a buffer reserve the whole archive at once.
	virtual void Reserve(int64 /*bytes*/) {}

protected:
	~IWriteStream() = default;
};

class CBufferStream final : public IWriteStream
{
public:
	explicit CBufferStream(CUtlBuffer& buffer) : m_Buffer(buffer) {}
	void Put(const void* data, int32 length) override;
	uint32 Tell() override { return static_cast<uint32>(m_Buffer.TellPut()); }
	int64 Position() override { return m_Buffer.TellPut(); }
	bool Failed() const override { return !m_Buffer.IsValid(); }
	void Reserve(int64 bytes) override;

private:
	CUtlBuffer& m_Buffer;
};

class CFileStream final : public IWriteStream
{
public:
	explicit CFileStream(FILE* file) : m_pFile(file) {}
	explicit CFileStream(ZipFileHandle_t handle) : m_hFile(handle) {}
	void Put(const void* data, int32 length) override;
	uint32 Tell() override;
	int64 Position() override;
	bool Failed() const override { return m_bFailed; }

private:
	FILE* m_pFile = nullptr;
	ZipFileHandle_t m_hFile = ZIP_INVALID_FILE_HANDLE;
	bool m_bFailed = false;
};
