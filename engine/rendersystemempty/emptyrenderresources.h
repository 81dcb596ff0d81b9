// What the display-less device holds: its resources live in plain memory, so that the tool code that fills them can
// be checked by reading them back. Contexts queue their writes and hand them over when submitted, as a real device
// only guarantees the data after a submit; a context released without a submit drops what it queued.
#pragma once

#include <plinth2/rendersystem.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CEmptyRenderResources
{
public:
	// One texture write already converted to the texture's format, waiting for its context's submit.
	struct PendingTextureWrite_t
	{
		RenderTextureHandle_t m_hTexture = RENDER_TEXTURE_HANDLE_INVALID;
		RenderTextureBox_t m_Box;
		std::vector<uint8> m_Texels;
	};

	RenderTextureHandle_t CreateTexture2D(const char* name, const RenderTextureCreateDesc_t& desc, const void* data,
		ImageFormat dataFormat, uint64 dataBytes);
	bool GetTextureDesc(RenderTextureHandle_t texture, RenderTextureCreateDesc_t& out);
	void AddTextureRef(RenderTextureHandle_t texture);
	void ReleaseTexture(RenderTextureHandle_t texture);
	bool ReadTexture(RenderTextureHandle_t texture, ImageFormat outFormat, void* out, uint64 outBytes);

	// Checks and converts a context's write; false (with a warning) when it cannot be applied.
	bool PrepareTextureWrite(RenderTextureHandle_t texture, const RenderTextureBox_t& box, const void* data,
		ImageFormat dataFormat, uint64 dataBytes, PendingTextureWrite_t& out);
	// Writes whose texture has gone in the meantime are dropped.
	void ApplyTextureWrites(const std::vector<PendingTextureWrite_t>& writes);

private:
	struct Texture_t
	{
		std::string m_Name;
		RenderTextureCreateDesc_t m_Desc;
		std::vector<uint8> m_Texels; // the top level only, rows packed
		int m_nRefs = 1;
	};

	std::mutex m_Mutex;
	std::unordered_map<RenderTextureHandle_t, Texture_t> m_Textures;
	RenderTextureHandle_t m_nNextTexture = 1;
};

class CEmptyRenderContext final : public IRenderContext
{
public:
	explicit CEmptyRenderContext(CEmptyRenderResources& resources) : m_Resources(resources) {}
	~CEmptyRenderContext() override = default;

	void BeginRendering(const RenderContextSetup_t* /*setup*/) override { ++m_nBegun; }
	void EndRendering() override { --m_nBegun; }
	bool WriteTexture(RenderTextureHandle_t texture, const RenderTextureBox_t& box, const void* data,
		ImageFormat dataFormat, uint64 dataBytes) override;
	void Submit() override;

private:
	CEmptyRenderResources& m_Resources;
	std::vector<CEmptyRenderResources::PendingTextureWrite_t> m_PendingTextures;
	int m_nBegun = 0;
};
