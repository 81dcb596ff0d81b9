// A fresh data model per test with the DMX encodings and formats registered, plus a little-endian byte builder for
// hand-made binary bodies.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

class CDmxCapture : public ILoggingListener
{
public:
	CDmxCapture()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CDmxCapture() { LoggingSystem_PopLoggingState(false); }
	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	bool Has(const char* text) const { return m_Text.find(text) != std::string::npos; }
	std::string m_Text;
};

class DmxTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pPrevious = g_pDataModel;
		m_pModel = std::make_unique<CDataModel>();
		g_pDataModel = m_pModel.get();
		ResetDmElementFactoryInstallation();
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}
	void TearDown() override
	{
		g_pDmElementFramework->FlushChanges();
		m_pModel.reset();
		g_pDataModel = m_pPrevious;
	}
	CDmElement* NewElement(const char* type, const char* name, DmFileHandle_t file = DMFILEID_INVALID)
	{
		return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name, file));
	}
	static std::string Bytes(const CUtlBuffer& buf)
	{
		return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellMaxPut()));
	}
	CDataModel* m_pPrevious = nullptr;
	std::unique_ptr<CDataModel> m_pModel;
};

// Little-endian pieces of a binary body.
struct ByteBuilder
{
	std::string m_Bytes;
	ByteBuilder& I32(int32 v)
	{
		for (int i = 0; i < 4; ++i)
			m_Bytes += static_cast<char>((static_cast<uint32>(v) >> (8 * i)) & 0xFF);
		return *this;
	}
	ByteBuilder& I16(int16 v)
	{
		m_Bytes += static_cast<char>(v & 0xFF);
		m_Bytes += static_cast<char>((static_cast<uint16>(v) >> 8) & 0xFF);
		return *this;
	}
	ByteBuilder& U8(uint8 v)
	{
		m_Bytes += static_cast<char>(v);
		return *this;
	}
	ByteBuilder& Str(const char* s)
	{
		m_Bytes.append(s, std::strlen(s) + 1);
		return *this;
	}
	ByteBuilder& Id(uint8 fill)
	{
		m_Bytes.append(16, static_cast<char>(fill));
		return *this;
	}
	ByteBuilder& F32(float f)
	{
		uint32 u;
		std::memcpy(&u, &f, 4);
		return I32(static_cast<int32>(u));
	}
	// The whole file: header line, its zero byte, then the body.
	std::string File(int version, const char* format = "dmx", int formatVersion = 22) const
	{
		char header[160];
		std::snprintf(header, sizeof(header), "<!-- dmx encoding binary %d format %s %d -->\n", version, format,
			formatVersion);
		return std::string(header) + std::string(1, '\0') + m_Bytes;
	}
};
