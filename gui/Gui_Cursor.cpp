/*
 * Draws the GUI's cursor image at the polled mouse position and saves and restores it. A Cursor
 * loads its texture from a path, keeps its own quad context, and Draw shifts a fixed square by the
 * hot spot. CursorManager holds one counted cursor, and Update reads the mouse and passes the
 * position to that cursor's Draw. The instance is a file-level pointer set by SetInstance; the
 * destructor clears it only when it points at the manager being destroyed.
 */
#include "gui/Gui_Cursor.h"

#include <limits>

#include "core/Core_File.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_Paths.h"
#include "input/Internal_Mouse.h"
#include "renderer/Renderer_Texture.h"

namespace GUI {

namespace {
// Shared by GetInstance and SetInstance; null until a manager is published.
CursorManager* g_manager = nullptr;
}

// ---- Cursor ----

Cursor::Cursor(const Core::String& path) : path_(path) {
  if (!path_.empty()) texture_ = Renderer::LoadTexture(path_.ToStdString(), true);
  // Each cursor owns its own quad context, which Draw fills and submits.
  quad_ = new ("Gui_Cursor", __LINE__) Engine::TextRenderContext();
}

Cursor::~Cursor() {
  quad_.Reset();
  texture_.Reset();
}

Core::Object* Cursor::Create() { return new ("Gui_Cursor", __LINE__) Cursor(Core::String()); }

void Cursor::Draw(const Math::Vector2D& mouse, float) {
  Graphics* graphics = Graphics::GetInstance();
  if (!graphics || !texture_) return;
  graphics->Reset();
  // Above every other overlay quad: the pass draws by increasing depth.
  graphics->SetDepth(std::numeric_limits<float>::max());
  // Subtracting the hot spot: with hot spot (0, 32) and mouse (100, 200), the square starts at
  // (100, 168) with 32-pixel sides, so its top edge lies on the mouse.
  const TRectangle square(mouse.x - hotSpot_.x, mouse.y - hotSpot_.y, kSize, kSize);
  graphics->DrawImage(*quad_, square, texture_.Get());
  Graphics::SubmitImage(*quad_);
}

void Cursor::Save(Core::File& file) {
  Math::WriteVector2D(file, hotSpot_);
  file.WriteString(path_);
}

void Cursor::Load(Core::File& file) {
  // Read into locals so that a failed read leaves the cursor as it was.
  Math::Vector2D hotSpot = hotSpot_;
  Core::String path;
  Math::ReadVector2D(file, hotSpot);
  file.ReadString(path);
  if (file.IsFailed()) return;
  hotSpot_ = hotSpot;
  // The saved path names this executable's folder as it was when written:
  // only the picture's name is taken, and only from the cursors folder.
  path_ = path.empty() ? Core::String() : GetCursorPath(Core::String::StripDirectory(path));
  texture_.Reset();
  if (!path_.empty()) texture_ = Renderer::LoadTexture(path_.ToStdString(), true);
  // A fresh quad context replaces the previous one.
  quad_ = new ("Gui_Cursor", __LINE__) Engine::TextRenderContext();
}

// ---- CursorManager ----

CursorManager::~CursorManager() {
  // Another manager that is currently published stays published.
  if (g_manager == this) g_manager = nullptr;
  cursor_.Reset();
}

Core::Object* CursorManager::Create() { return new ("Gui_Cursor", __LINE__) CursorManager(); }

CursorManager* CursorManager::GetInstance() { return g_manager; }
void CursorManager::SetInstance(CursorManager* manager) { g_manager = manager; }

void CursorManager::Update(float elapsed) {
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  if (!mouse || !cursor_) return;
  int32_t x = 0, y = 0;
  mouse->GetPosition(x, y);
  cursor_->Draw(Math::Vector2D(static_cast<float>(x), static_cast<float>(y)), elapsed);
}

void CursorManager::Save(Core::File& file) { file.WriteObject(cursor_.Get()); }

// cursor_ becomes whatever object reference the file holds, which may be null.
void CursorManager::Load(Core::File& file) { Core::ReadObjectRef(file, cursor_); }

}  // namespace GUI
