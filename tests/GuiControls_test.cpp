// GUI controls and the HUD, driven in-process by mouse and key events
// injected into the window system's queue (a hidden 800 × 600 window under
// the offscreen driver, no renderer): hit testing through nested clipped
// controls, capture, focus and tab order, click versus double click, modal
// forms, dragging, every order of destroying a parent and its children,
// records of every control and corrupted records, and controls driven from
// a Lua script through their method tables.
#include <SDL.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "engine/Engine_BitmapFont.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Control.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_RadioButton.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "platform/PAL_Keys.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Video.h"
#include "renderer/Renderer_Texture.h"
#include "script/Lua_ScriptEngine.h"

namespace {

using Core::SmartPointer;
using GUI::Control;
using GUI::Form;
using GUI::HUD;
using GUI::NRectangle;
using GUI::RadioButton;
using GUI::Size;
using Math::Point2D;

// ---------------------------------------------------------------- fixture

class GuiEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PAL::InitVideo());
    window_ = SDL_CreateWindow("gui", 100, 80, 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr);
    Pump();
    PAL::ResetInputTracking();
    Motion(1, 1);
    Pump();
    mouse_ = Input::CreateMouse();
    mouse_->SetWindow(window_);
    mouse_->Update();
    mouse_->Update();
    keyboard_ = Input::CreateKeyboard();
    keyboard_->EndReleaseWait();
    // As a rendering application has them: one texture and one font per
    // file for the run (every control loads its cursor, a font, skins).
    Renderer::CreateTextureCache();
    Engine::FontCache::SetInstance(&fonts_);
    hud_ = new HUD();
  }
  void TearDown() override {
    delete hud_;
    Engine::FontCache::SetInstance(nullptr);
    fonts_.Clear();
    Renderer::DestroyTextureCache();
    keyboard_.Reset();
    mouse_.Reset();
    Pump();
    PAL::ResetInputTracking();
    if (window_) SDL_DestroyWindow(window_);
    PAL::QuitVideo();
  }

  void Pump() { ASSERT_TRUE(PAL::PumpMessages()); }
  uint32_t WindowId() const { return SDL_GetWindowID(window_); }

  // GUI coordinates (origin bottom-left) to the window's (top-left).
  void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = 599 - y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    x_ = x;
    y_ = y;
  }
  void Button(uint8_t button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x_;
    e.button.y = 599 - y_;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // One game frame as the framework runs it: input, then the GUI.
  void Frame(float dt = 0.016f) {
    Pump();
    mouse_->Update();
    keyboard_->Update();
    hud_->Update(dt);
  }
  void MoveTo(int x, int y, float dt = 0.016f) {
    Motion(x, y);
    Frame(dt);
  }
  void Press(float dt = 0.016f) {
    Button(SDL_BUTTON_LEFT, true);
    Frame(dt);
  }
  void Release(float dt = 0.016f) {
    Button(SDL_BUTTON_LEFT, false);
    Frame(dt);
  }
  // Down and up over two frames, where the mouse is.
  void ClickHere() {
    Press();
    Release();
  }
  void Tap(SDL_Scancode sc) {
    Key(sc, true);
    Frame();
    Key(sc, false);
    Frame();
  }

  // A form of the given placement, added to the HUD.
  SmartPointer<Form> AddForm(float x, float y, float w, float h, const char* name = "form") {
    SmartPointer<Form> form(new ("GuiControls_test", __LINE__) Form());
    form->SetName(name);
    form->SetControlSize(Size(w, h));
    form->SetPosition(x, y);
    EXPECT_TRUE(hud_->AddForm(form.Get()));
    return form;
  }
  template <class T = GUI::Button>
  SmartPointer<T> Add(Control* parent, float x, float y, float w, float h, const char* name) {
    SmartPointer<T> c;
    if constexpr (std::is_same_v<T, Control>)
      c = new ("GuiControls_test", __LINE__) Control(Point2D(0, 0), Size(64, 64));
    else
      c = new ("GuiControls_test", __LINE__) T();
    c->SetName(name);
    c->SetControlSize(Size(w, h));
    c->SetPosition(x, y);
    parent->AddControl(c.Get());
    return c;
  }

  SDL_Window* window_ = nullptr;
  Engine::FontCache fonts_;
  SmartPointer<Input::Mouse> mouse_;
  SmartPointer<Input::Keyboard> keyboard_;
  HUD* hud_ = nullptr;
  int x_ = 1;
  int y_ = 1;
};

// Records the events a control fires, in order.
struct EventLog {
  std::vector<std::string> entries;
  void Watch(Control* c) {
    const std::string name = c->GetName().c_str();
    auto one = [this, name](const char* what) {
      return std::make_unique<GUI::FunctionHandler1Param>([this, name, what](Control*) { entries.push_back(name + "." + what); });
    };
    auto two = [this, name](const char* what) {
      return std::make_unique<GUI::FunctionHandler2Param>(
          [this, name, what](Control*, const GUI::MouseEvent*) { entries.push_back(name + "." + what); });
    };
    GUI::AddHandler(c->Click, one("click"));
    GUI::AddHandler(c->DoubleClick, one("double"));
    GUI::AddHandler(c->MouseClick, one("mouseclick"));
    GUI::AddHandler(c->MouseDoubleClick, one("mousedouble"));
    GUI::AddHandler(c->MouseEnter, one("enter"));
    GUI::AddHandler(c->MouseLeave, one("leave"));
    GUI::AddHandler(c->MouseDown, two("down"));
    GUI::AddHandler(c->MouseUp, two("up"));
  }
  // Only the entries of those kinds.
  std::vector<std::string> Only(std::initializer_list<const char*> kinds) const {
    std::vector<std::string> out;
    for (const std::string& e : entries)
      for (const char* k : kinds)
        if (e.size() > std::strlen(k) && e.compare(e.size() - std::strlen(k), std::string::npos, k) == 0 &&
            e[e.size() - std::strlen(k) - 1] == '.')
          out.push_back(e);
    return out;
  }
  size_t Count(const std::string& entry) const { return std::count(entries.begin(), entries.end(), entry); }
};

using Log = std::vector<std::string>;

// ------------------------------------------------------------- geometry

TEST_F(GuiEvents, ChildrenSitInsideTheFormBordersAndFollowIt) {
  SmartPointer<Form> form = AddForm(100, 50, 300, 200);
  auto child = Add(form.Get(), 10, 20, 50, 30, "child");
  EXPECT_EQ(child->GetAbsolutePosition(), Point2D(100 + 8 + 10, 50 + 8 + 20));
  form->SetPosition(200, 60);
  EXPECT_EQ(child->GetRectangle().left, 200 + 8 + 10);
  EXPECT_EQ(child->GetPosition(), Point2D(10, 20));

  // A default form: the layout numbers.
  SmartPointer<Form> d(new ("GuiControls_test", __LINE__) Form());
  EXPECT_EQ(d->GetWidth(), 256);
  EXPECT_EQ(d->GetCaptionImage()->GetPosition(), Math::Vector2D(0, 224));
  EXPECT_EQ(d->GetCaptionImage()->GetWidth(), 256);
  EXPECT_EQ(d->GetCaptionImage()->GetHeight(), 32);
  EXPECT_EQ(d->GetBottomImage()->GetPosition(), Math::Vector2D(0, 0));
  EXPECT_EQ(d->GetBottomImage()->GetHeight(), 8);
  EXPECT_EQ(d->GetLeftImage()->GetPosition(), Math::Vector2D(0, 8));
  EXPECT_EQ(d->GetRightImage()->GetPosition(), Math::Vector2D(248, 8));
  EXPECT_EQ(d->GetLeftImage()->GetHeight(), 216);
  const NRectangle& client = d->GetClientRectangle();
  EXPECT_EQ(client.left, 8);
  EXPECT_EQ(client.bottom, 8);
  EXPECT_EQ(client.width, 240);
  EXPECT_EQ(client.height, 216);
  EXPECT_EQ(d->GetCloseButton()->GetWidth(), 20);
  EXPECT_EQ(d->GetCloseButton()->GetPosition(), Point2D(226, 226));
  EXPECT_EQ(d->GetCloseButton()->GetAbsolutePosition(), Point2D(234, 234));
  // The close button is a square of caption - 2, between 2 and 20.
  for (auto [caption, side] : {std::pair{10.0f, 8.0f}, {3.0f, 2.0f}, {40.0f, 20.0f}}) {
    d->SetCaptionHeight(caption);
    EXPECT_EQ(d->GetCloseButton()->GetWidth(), side) << caption;
  }
  // Opacity: clamped, and multiplied by the parent's only below 1.
  child->SetOpacity(1.5f);
  EXPECT_EQ(child->GetOpacity(), 1);
  child->SetOpacity(-2);
  EXPECT_EQ(child->GetOpacity(), 0);
  child->SetOpacity(0.5f);
  form->SetOpacity(0.5f);
  EXPECT_EQ(child->GetEffectiveOpacity(), 0.25f);
}

TEST_F(GuiEvents, HitTestingGoesThroughNestedClippedControls) {
  SmartPointer<Form> form = AddForm(100, 100, 300, 200);  // client (108, 108) 284 × 160
  // A panel sticking out to the right of the client area, a button
  // sticking out of the panel's top.
  auto panel = Add<Control>(form.Get(), 200, 40, 150, 80, "panel");  // (308, 148) 150 × 80, clipped at x = 392
  auto inner = Add(panel.Get(), 20, 50, 60, 50, "inner");            // (328, 198) 60 × 50, clipped at y = 228
  auto outside = Add(form.Get(), 400, 10, 20, 20, "outside");        // wholly outside the client area
  Frame();  // the HUD recomputes every form's rectangles after the step
  EXPECT_EQ(outside->GetClippedRectangle().width, 0);

  const struct {
    int x, y;
    const Control* expected;
  } points[] = {
      {150, 150, form.Get()},   {320, 160, panel.Get()}, {340, 210, inner.Get()}, {340, 228, inner.Get()},
      {340, 229, form.Get()},   // the button beyond the panel's top edge
      {395, 160, form.Get()},   // the panel beyond the client area (the right border)
      {515, 125, nullptr},      // inside the outside button, which is clipped away
      {50, 50, nullptr},
  };
  for (const auto& p : points) {
    MoveTo(p.x, p.y);
    EXPECT_EQ(hud_->GetHoveredControl(), p.expected) << p.x << "," << p.y;
  }
  // Disabled or hidden, a control lets the one behind it be hit.
  MoveTo(340, 210);
  inner->SetEnabled(false);
  Frame();
  EXPECT_EQ(hud_->GetHoveredControl(), panel.Get());
  panel->SetVisible(false);
  Frame();
  EXPECT_EQ(hud_->GetHoveredControl(), form.Get());
}

TEST_F(GuiEvents, TheFormInFrontWinsAndAClickBringsTheBackOneForward) {
  SmartPointer<Form> back = AddForm(100, 100, 200, 200, "back");
  SmartPointer<Form> front = AddForm(200, 150, 200, 200, "front");
  MoveTo(250, 200);  // in both
  EXPECT_EQ(hud_->GetHoveredControl(), front.Get());
  EXPECT_EQ(hud_->GetActiveForm(), front.Get());
  MoveTo(150, 150);  // only the back form
  ClickHere();
  EXPECT_EQ(hud_->GetActiveForm(), back.Get());
  EXPECT_EQ(hud_->GetForms().back(), back);
  MoveTo(250, 200);
  EXPECT_EQ(hud_->GetHoveredControl(), back.Get());
  EXPECT_EQ(hud_->FindForm("front"), front.Get());
  EXPECT_EQ(hud_->FindForm("nobody"), nullptr);
}

// --------------------------------------------------------- mouse events

TEST_F(GuiEvents, CaptureHoldsThroughADragAndFreezesOtherControls) {
  SmartPointer<Form> form = AddForm(100, 100, 400, 200);
  auto a = Add(form.Get(), 10, 10, 60, 40, "a");    // (118, 118)
  auto b = Add(form.Get(), 200, 10, 60, 40, "b");   // (308, 118)
  EventLog log;
  log.Watch(a.Get());
  log.Watch(b.Get());

  MoveTo(130, 130);
  Press();
  EXPECT_EQ(hud_->GetCapturedControl(), a.Get());
  MoveTo(200, 130);
  MoveTo(320, 130);  // over b, button still held
  EXPECT_EQ(hud_->GetHoveredControl(), b.Get());
  EXPECT_EQ(hud_->GetCapturedControl(), a.Get());
  Release();
  EXPECT_EQ(hud_->GetCapturedControl(), nullptr);
  // a: down, leave (once the capture is free), up, and no click; b: nothing
  // until the release.
  EXPECT_EQ(log.Only({"down", "up", "click", "leave"}), (Log{"a.down", "a.leave", "a.up"}));
  EXPECT_EQ(log.Count("b.enter"), 0u);
  Frame();
  EXPECT_EQ(log.Count("b.enter"), 1u);

  // Pressed over empty space and dragged onto a control: it takes the
  // capture as soon as it is under the mouse.
  MoveTo(50, 50);
  Press();
  EXPECT_EQ(hud_->GetCapturedControl(), nullptr);
  MoveTo(320, 130);
  EXPECT_EQ(hud_->GetCapturedControl(), b.Get());
  Release();
}

TEST_F(GuiEvents, DoubleClicksCountFromATenthToHalfASecondInclusive) {
  SmartPointer<Form> form = AddForm(100, 100, 300, 200);
  auto button = Add(form.Get(), 10, 10, 80, 40, "b");
  EventLog log;
  log.Watch(button.Get());
  MoveTo(130, 130);
  Frame();

  // Each case: a first click, then the second release `gap` seconds after
  // the first (two frames of gap / 2: the press and the release).
  const struct {
    float gap;
    bool doubleClick;
  } cases[] = {{0.1f, true}, {0.5f, true}, {0.3f, true}, {0.6f, false}, {0.05f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    Frame(1.0f);  // let any pending click run out
    Frame(1.0f);
    log.entries.clear();
    ClickHere();
    Press(c.gap / 2);
    Release(c.gap / 2);
    const Log expected = c.doubleClick ? Log{"b.click", "b.mouseclick", "b.up", "b.double", "b.mousedouble", "b.up"}
                                       : Log{"b.click", "b.mouseclick", "b.up", "b.click", "b.mouseclick", "b.up"};
    EXPECT_EQ(log.Only({"click", "mouseclick", "double", "mousedouble", "up"}), expected);
  }
}

TEST_F(GuiEvents, ButtonStatesFollowTheMouseAndADisabledButtonIsDeaf) {
  SmartPointer<Form> form = AddForm(100, 100, 300, 200);
  auto button = Add(form.Get(), 10, 10, 80, 40, "b");
  auto other = Add(form.Get(), 150, 10, 80, 40, "o");
  EventLog log;
  log.Watch(button.Get());
  MoveTo(130, 130);
  Frame();
  EXPECT_EQ(button->GetState(), GUI::kButtonHover);
  Press();
  EXPECT_EQ(button->GetState(), GUI::kButtonPressed);
  Release();
  EXPECT_EQ(button->GetState(), GUI::kButtonHover);
  EXPECT_TRUE(button->IsFocused());
  MoveTo(50, 50);
  Frame();  // the leave comes in the step after the hover changed
  EXPECT_EQ(button->GetState(), GUI::kButtonFocused) << "the press gave it the focus";
  MoveTo(270, 130);
  ClickHere();
  EXPECT_EQ(button->GetState(), GUI::kButtonNormal);

  form->SetEnabled(false);
  EXPECT_EQ(button->GetState(), GUI::kButtonDisabled);
  log.entries.clear();
  MoveTo(130, 130);
  ClickHere();
  EXPECT_TRUE(log.entries.empty());
  form->SetEnabled(true);
  EXPECT_EQ(button->GetState(), GUI::kButtonNormal);
  (void)other;
}

TEST_F(GuiEvents, MouseAtRestHoversAndMovingFiresMove) {
  SmartPointer<Form> form = AddForm(100, 100, 300, 200);
  auto button = Add(form.Get(), 10, 10, 80, 40, "b");
  int hovers = 0, moves = 0;
  GUI::AddHandler(button->MouseHover, std::make_unique<GUI::FunctionHandler1Param>([&](Control*) { ++hovers; }));
  GUI::AddHandler(button->MouseMove,
                  std::make_unique<GUI::FunctionHandler2Param>([&](Control*, const GUI::MouseEvent* e) {
                    ++moves;
                    EXPECT_EQ(e->button, 3);
                  }));
  MoveTo(130, 130);
  Frame();  // hovered, and the mouse at rest
  EXPECT_EQ(hovers, 1);
  MoveTo(131, 130);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(hovers, 1);
  Frame();
  Frame();
  EXPECT_EQ(hovers, 3);
  EXPECT_EQ(moves, 1);
}

// ------------------------------------------------------------ focus, tab

TEST_F(GuiEvents, TabCyclesTheUsableStopsAndReturnClicks) {
  SmartPointer<Form> form = AddForm(100, 100, 400, 200);
  auto a = Add(form.Get(), 10, 10, 50, 30, "a");
  auto b = Add(form.Get(), 70, 10, 50, 30, "b");
  auto c = Add(form.Get(), 130, 10, 50, 30, "c");
  auto d = Add(form.Get(), 190, 10, 50, 30, "d");
  // The order follows the tab indexes at the next sort.
  d->SetTabIndex(-1);
  form->SortTabOrder();
  EXPECT_EQ(form->GetTabOrder()[0], d);
  EXPECT_EQ(a->GetTabIndex(), 1);
  b->SetEnabled(false);
  c->SetVisible(false);

  Frame();  // the first step focuses the first usable entry
  EXPECT_TRUE(d->IsFocused());
  EXPECT_EQ(hud_->GetFocusedControl(), d.Get());
  Tap(SDL_SCANCODE_TAB);
  EXPECT_EQ(hud_->GetFocusedControl(), a.Get());
  EXPECT_FALSE(d->IsFocused());
  Tap(SDL_SCANCODE_TAB);  // b and c are skipped, wraps to d
  EXPECT_EQ(hud_->GetFocusedControl(), d.Get());

  int clicks = 0;
  GUI::AddHandler(d->Click, std::make_unique<GUI::FunctionHandler1Param>([&](Control*) { ++clicks; }));
  Tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(clicks, 1);
  d->SetClickOnReturn(false);
  Tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(clicks, 1);

  // Hiding the focused child moves focus on; hiding another moves nothing.
  b->SetEnabled(true);
  Frame();
  a->SetVisible(false);
  EXPECT_EQ(hud_->GetFocusedControl(), d.Get());
  d->SetVisible(false);
  EXPECT_EQ(hud_->GetFocusedControl(), b.Get());

  // With a single usable entry Tab changes nothing.
  for (auto& x : {a, c, d}) x->SetVisible(false);
  Tap(SDL_SCANCODE_TAB);
  EXPECT_EQ(hud_->GetFocusedControl(), b.Get());
}

TEST_F(GuiEvents, TabStopsJoinAndLeaveTheOrder) {
  SmartPointer<Form> form = AddForm(100, 100, 400, 200);
  SmartPointer<GUI::Button> off(new ("GuiControls_test", __LINE__) GUI::Button());
  off->SetTabStop(false);
  const size_t before = form->GetTabOrder().size();
  form->AddControl(off.Get());
  EXPECT_EQ(form->GetTabOrder().size(), before);
  off->SetTabStop(true);
  EXPECT_EQ(form->GetTabOrder().size(), before + 1);
  EXPECT_EQ(form->GetTabOrder().back(), off);
}

// ----------------------------------------------------------------- modal

TEST_F(GuiEvents, AModalFormBlocksEverythingButItsDirectChildren) {
  SmartPointer<Form> other = AddForm(50, 50, 300, 300, "other");
  auto blocked = Add(other.Get(), 10, 10, 60, 30, "blocked");  // (68, 68)
  SmartPointer<Form> modal = AddForm(400, 50, 300, 300, "modal");
  auto direct = Add(modal.Get(), 10, 10, 60, 30, "direct");  // (418, 68)
  auto panel = Add<Control>(modal.Get(), 100, 10, 150, 100, "panel");
  auto deep = Add(panel.Get(), 10, 10, 60, 30, "deep");  // (518, 78)
  EventLog log;
  for (Control* c : {static_cast<Control*>(blocked.Get()), static_cast<Control*>(direct.Get()),
                     static_cast<Control*>(deep.Get())})
    log.Watch(c);

  modal->SetModal(true);
  EXPECT_EQ(hud_->GetModalForm(), modal.Get());
  EXPECT_EQ(hud_->GetActiveForm(), modal.Get());
  Frame();
  MoveTo(80, 80);
  ClickHere();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(modal->IsFlashing());
  EXPECT_EQ(hud_->GetActiveForm(), modal.Get());
  MoveTo(530, 90);
  ClickHere();
  EXPECT_TRUE(log.entries.empty()) << "only direct children of the modal form";
  MoveTo(430, 80);
  ClickHere();
  EXPECT_EQ(log.Count("direct.click"), 1u);

  // A second modal form takes over; clearing it on the first does nothing.
  other->SetModal(true);
  EXPECT_FALSE(modal->GetModal());
  EXPECT_EQ(hud_->GetModalForm(), other.Get());
  modal->SetModal(false);
  EXPECT_EQ(hud_->GetModalForm(), other.Get());
  other->SetModal(false);
  EXPECT_EQ(hud_->GetModalForm(), nullptr);
}

TEST_F(GuiEvents, AFlashAlternatesTheColoursForEightTenths) {
  SmartPointer<Form> form = AddForm(50, 50, 300, 300);
  Frame();
  form->StartFlashing();
  EXPECT_TRUE(form->IsFlashing());
  const Math::Color active = form->GetModulationColor();
  const Math::Color inactive = form->GetInactiveModulationColor();
  std::vector<bool> showsInactive;
  for (int i = 0; i < 20 && form->IsFlashing(); ++i) {
    Frame(0.06f);
    showsInactive.push_back(form->GetDrawnColor() == inactive);
  }
  // 0.06 s frames: the phase turns whenever the toggle timer passes 0.1.
  EXPECT_EQ(showsInactive, (std::vector<bool>{true, false, false, true, true, false, false, true, true, false,
                                                false, true, true, false}));
  EXPECT_EQ(form->GetDrawnColor(), active);
  EXPECT_TRUE(form->GetFlashPhase());
  // Not active: StartFlashing does nothing.
  SmartPointer<Form> second = AddForm(400, 50, 100, 100);
  form->StartFlashing();
  EXPECT_FALSE(form->IsFlashing());
}

// --------------------------------------------------------------- dragging

TEST_F(GuiEvents, TheCaptionDragsTheForm) {
  SmartPointer<Form> form = AddForm(100, 100, 200, 150);  // caption y 218..250
  MoveTo(150, 240);
  Press();
  EXPECT_TRUE(form->IsDragging());
  MoveTo(180, 260);
  EXPECT_EQ(form->GetPosition(), Point2D(130, 120));
  Release();
  EXPECT_FALSE(form->IsDragging());
  MoveTo(200, 200);
  EXPECT_EQ(form->GetPosition(), Point2D(130, 120));
  // Not on the caption, or showing only its controls: no drag.
  MoveTo(150, 150);
  Press();
  EXPECT_FALSE(form->IsDragging());
  Release();
  form->SetShowOnlyControls(true);
  EXPECT_FALSE(form->GetCloseButton()->GetOwnVisible());
  MoveTo(160, 262);
  Press();
  EXPECT_FALSE(form->IsDragging());
  Release();
}

TEST_F(GuiEvents, TheCloseButtonClosesTheFormAtTheEndOfTheUpdate) {
  SmartPointer<Form> form = AddForm(100, 100, 200, 150);
  SmartPointer<GUI::Button> close = form->GetCloseButton();
  const Point2D at = close->GetAbsolutePosition();
  MoveTo(static_cast<int>(at.x) + 5, static_cast<int>(at.y) + 5);
  EXPECT_EQ(hud_->GetHoveredControl(), close.Get());
  ClickHere();
  EXPECT_EQ(form->GetParent(), nullptr);
  EXPECT_TRUE(std::find(hud_->GetRegistry().begin(), hud_->GetRegistry().end(), form) == hud_->GetRegistry().end());
  Frame();
  EXPECT_TRUE(hud_->GetForms().empty());
  EXPECT_EQ(close->GetParent(), nullptr);
}

// -------------------------------------------------------- radio buttons

TEST_F(GuiEvents, RadioGroupsCheckOneAtATime) {
  SmartPointer<Form> form = AddForm(100, 100, 300, 200);
  auto r1 = Add<RadioButton>(form.Get(), 10, 10, 13, 13, "r1");
  auto r2 = Add<RadioButton>(form.Get(), 10, 40, 13, 13, "r2");
  auto r3 = Add<RadioButton>(form.Get(), 10, 70, 13, 13, "r3");
  r1->SetEnabled(false);
  std::vector<std::string> changes;
  for (RadioButton* r : {r1.Get(), r2.Get(), r3.Get()})
    GUI::AddHandler(r->CheckedChanged, std::make_unique<GUI::FunctionHandler1Param>(
                                           [&](Control* c) { changes.push_back(c->GetName().c_str()); }));
  Frame();  // the group starts with its first enabled button checked
  EXPECT_TRUE(r2->GetChecked());
  EXPECT_EQ(changes, Log{"r2"});
  EventLog log;
  log.Watch(r3.Get());
  MoveTo(122, 183);  // r3 at (118, 178)
  ClickHere();
  EXPECT_TRUE(r3->GetChecked());
  EXPECT_FALSE(r2->GetChecked());
  EXPECT_EQ(changes, (Log{"r2", "r3"})) << "the unchecked sibling is not told";
  EXPECT_EQ(log.Count("r3.click"), 1u);
  // Clicking the checked one again only clicks.
  Frame(1.0f);
  ClickHere();
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(log.Count("r3.click"), 2u);
  // Regions: focused and checked 5; hovered unchecked 3; disabled 2.
  EXPECT_TRUE(r3->IsFocused());
  MoveTo(50, 50);
  Frame();
  EXPECT_EQ(r3->GetSkinImage()->GetRegionIndex(), 5);
  EXPECT_EQ(r1->GetSkinImage()->GetRegionIndex(), 2);
  MoveTo(122, 153);
  Frame();
  EXPECT_EQ(r2->GetSkinImage()->GetRegionIndex(), 3);
  // Unchecking the only checked one leaves none; the start does not rerun.
  r3->SetChecked(false);
  Frame();
  EXPECT_FALSE(r2->GetChecked() || r3->GetChecked());
  // Without a parent: checked, notified, nothing else.
  SmartPointer<RadioButton> lone(new ("GuiControls_test", __LINE__) RadioButton());
  lone->SetName("lone");
  GUI::AddHandler(lone->CheckedChanged,
                  std::make_unique<GUI::FunctionHandler1Param>([&](Control*) { changes.push_back("lone"); }));
  lone->SetChecked(true);
  EXPECT_EQ(changes.back(), "lone");
}

// ------------------------------------------------------------ destroying

// Every order of destroying a form, a panel in it and a button in the
// panel, queued in one frame or across frames, with the test holding or
// dropping its own references first: nothing touches a freed control
// (ASan checks), and the GUI ends empty.
TEST_F(GuiEvents, EveryDestroyOrderOfAParentAndItsChildrenIsClean) {
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    for (int spread : {0, 1}) {
      for (int dropFirst : {0, 1}) {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]) +
                     (spread ? " across frames" : " in one frame") + (dropFirst ? ", dropped" : ""));
        SmartPointer<Form> form = AddForm(100, 100, 300, 200);
        auto panel = Add<Control>(form.Get(), 10, 10, 200, 100, "panel");
        auto button = Add(panel.Get(), 10, 10, 60, 30, "button");
        MoveTo(130, 130);
        Press();  // hovered, captured, focused, active: every pointer in use
        Control* controls[3] = {form.Get(), panel.Get(), button.Get()};
        for (int k : order) {
          controls[k]->QueueDestroy();
          if (spread) Frame();
        }
        if (dropFirst) {
          form.Reset();
          panel.Reset();
          button.Reset();
        }
        Release();
        Frame();
        EXPECT_TRUE(hud_->GetForms().empty());
        EXPECT_TRUE(hud_->GetRegistry().empty());
        EXPECT_EQ(hud_->GetHoveredControl(), nullptr);
        EXPECT_EQ(hud_->GetFocusedControl(), nullptr);
        if (!dropFirst) {
          EXPECT_EQ(button->GetParent(), nullptr);
          EXPECT_EQ(panel->GetParent(), nullptr);
        }
      }
    }
  }
}

TEST_F(GuiEvents, ANeverShownParentTakesItsRegisteredChildrenAlong) {
  SmartPointer<GUI::Button> child(new ("GuiControls_test", __LINE__) GUI::Button());
  {
    SmartPointer<Control> parent(new ("GuiControls_test", __LINE__) Control(Point2D(0, 0), Size(100, 100)));
    parent->AddControl(child.Get());
    EXPECT_EQ(hud_->GetRegistry().size(), 1u);
    EXPECT_EQ(child->GetParent(), parent.Get());
  }
  EXPECT_TRUE(hud_->GetRegistry().empty());
  EXPECT_EQ(child->GetParent(), nullptr);
  MoveTo(10, 10);  // where the child would be hit if it were still there
  EXPECT_EQ(hud_->GetHoveredControl(), nullptr);

  // A form's close button kept past its form and clicked elsewhere does
  // not reach the destroyed form.
  SmartPointer<GUI::Button> close;
  SmartPointer<Form> host = AddForm(300, 100, 200, 200, "host");
  {
    SmartPointer<Form> form(new ("GuiControls_test", __LINE__) Form());
    close = form->GetCloseButton();
    host->AddControl(close.Get());
  }
  close->OnClick();
  EXPECT_EQ(hud_->GetDestroyQueue().size(), 0u);

  // Cycles are refused.
  auto a = Add<Control>(host.Get(), 0, 0, 10, 10, "a");
  auto b = Add<Control>(a.Get(), 0, 0, 10, 10, "b");
  b->AddControl(a.Get());
  b->AddControl(host.Get());
  b->AddControl(b.Get());
  EXPECT_EQ(b->GetControlsCount(), 0);
  EXPECT_EQ(a->GetParent(), host.Get());
}

TEST_F(GuiEvents, ResetDropsEverythingAndLaterUpdatesDisposeNothing) {
  SmartPointer<Form> form = AddForm(100, 100, 300, 200);
  auto button = Add(form.Get(), 10, 10, 60, 30, "b");
  MoveTo(130, 130);
  Press();
  button->QueueDestroy();
  hud_->SetCursorVisible(false);
  hud_->Reset();
  EXPECT_TRUE(hud_->GetForms().empty());
  EXPECT_TRUE(hud_->GetRegistry().empty());
  EXPECT_TRUE(hud_->GetDestroyQueue().empty());
  EXPECT_EQ(hud_->GetCapturedControl(), nullptr);
  EXPECT_EQ(hud_->GetActiveForm(), nullptr);
  EXPECT_FALSE(hud_->IsCursorVisible());
  Release();
  EXPECT_EQ(button->GetParent(), form.Get()) << "not disposed after the reset";
  EXPECT_FALSE(hud_->GetCursorManager()->GetCursor()) << "cursor hidden: no default cursor";
  hud_->SetCursorVisible(true);
  Frame();
  EXPECT_EQ(hud_->GetCursorManager()->GetCursor(), hud_->GetDefaultCursor());
}

// --------------------------------------------------------------- records

TEST_F(GuiEvents, AFormTreeRoundTripsThroughTheHud) {
  SmartPointer<Form> form = AddForm(100, 100, 300, 200, "main");
  form->SetText("Title");
  form->SetInactiveModulationColor(Math::Color(0.1f, 0.2f, 0.3f, 1));
  auto b1 = Add(form.Get(), 10, 10, 80, 30, "one");
  auto b2 = Add(form.Get(), 100, 10, 80, 30, "two");
  auto radio = Add<RadioButton>(form.Get(), 10, 60, 13, 13, "radio");
  b1->SetText("OK");
  b2->SetTextModulationColor(Math::Color(1, 0, 0, 1));
  b2->SetTabIndex(-5);
  form->SortTabOrder();
  b1->SetOpacity(0.5f);
  GUI::AddHandler(b1->Click, std::make_unique<GUI::FunctionHandler1Param>([](Control*) {}));
  MoveTo(120, 120);
  Frame();

  Core::MemoryFile out;
  hud_->Save(out);
  hud_->Reset();
  Core::MemoryFile in(out.GetData(), out.GetSize());
  hud_->Load(in);
  ASSERT_TRUE(in.Good());
  EXPECT_EQ(in.GetRemaining(), 0);
  EXPECT_FALSE(hud_->IsLoading());
  ASSERT_EQ(hud_->GetForms().size(), 1u);
  auto* back = dynamic_cast<Form*>(hud_->GetForms()[0].Get());
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back, form.Get());
  EXPECT_EQ(back->GetName(), "main");
  EXPECT_EQ(back->GetText(), "Title");
  EXPECT_EQ(back->GetInactiveModulationColor(), Math::Color(0.1f, 0.2f, 0.3f, 1));
  ASSERT_EQ(back->GetControlsCount(), form->GetControlsCount());
  for (int32_t i = 0; i < back->GetControlsCount(); ++i) {
    Control* c = back->GetChildAt(i);
    Control* o = form->GetChildAt(i);
    EXPECT_EQ(c->GetName(), o->GetName());
    EXPECT_STREQ(c->GetClassName(), o->GetClassName());
    EXPECT_EQ(c->GetParent(), back);
    EXPECT_EQ(c->GetTabIndex(), o->GetTabIndex());
    EXPECT_EQ(c->GetRectangle().left, o->GetRectangle().left);
    EXPECT_EQ(c->GetWidth(), o->GetWidth());
    EXPECT_TRUE(c->Click.empty() || c == back->GetCloseButton().Get());
  }
  ASSERT_EQ(back->GetTabOrder().size(), form->GetTabOrder().size());
  for (size_t i = 0; i < back->GetTabOrder().size(); ++i)
    EXPECT_EQ(back->GetTabOrder()[i]->GetName(), form->GetTabOrder()[i]->GetName());
  auto* one = dynamic_cast<GUI::Button*>(back->FindControl("one"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetText(), "OK");
  EXPECT_EQ(one->GetOpacity(), 0.5f);
  EXPECT_TRUE(one->Click.empty());
  EXPECT_EQ(one->GetFont(), "DefaultFont");
  EXPECT_TRUE(one->GetFontObject());
  EXPECT_EQ(back->FindControl("two")->GetTextModulationColor(), Math::Color(1, 0, 0, 1));
  auto* r = dynamic_cast<RadioButton*>(back->FindControl("radio"));
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->GetChecked());
  // The close handler is hooked again, once.
  EXPECT_EQ(back->GetCloseButton()->Click.size(), 1u);
  // The restored GUI works: the button under the mouse is hit.
  MoveTo(120, 120);
  EXPECT_EQ(hud_->GetHoveredControl(), one);
  back->GetCloseButton()->OnClick();
  Frame();
  Frame();
  EXPECT_TRUE(hud_->GetForms().empty());
}

// A record of one button (its parent a plain control), for the corruption
// table.
std::vector<uint8_t> ButtonRecord(HUD* hud) {
  (void)hud;
  SmartPointer<Control> parent(new ("GuiControls_test", __LINE__) Control(Point2D(5, 5), Size(100, 100)));
  SmartPointer<GUI::Button> button(new ("GuiControls_test", __LINE__) GUI::Button());
  button->SetText("B");
  parent->AddControl(button.Get());
  Core::MemoryFile out;
  out.WriteObject(parent.Get());
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

TEST_F(GuiEvents, CorruptedControlRecordsFailCleanly) {
  const std::vector<uint8_t> record = ButtonRecord(hud_);
  auto read = [](const std::vector<uint8_t>& bytes) {
    Core::MemoryFile in(bytes.data(), static_cast<int32_t>(bytes.size()));
    SmartPointer<Control> c(in.ReadObjectAs<Control>());
    return std::make_pair(in.Good(), c);
  };
  auto [ok, whole] = read(record);
  ASSERT_TRUE(ok);
  ASSERT_EQ(whole->GetControlsCount(), 1);
  EXPECT_EQ(whole->GetChildAt(0)->GetText(), "B");
  EXPECT_EQ(whole->GetChildAt(0)->GetParent(), whole.Get());

  // Every truncation fails.
  for (size_t n = 0; n < record.size(); n += 13) {
    std::vector<uint8_t> cut(record.begin(), record.begin() + static_cast<long>(n));
    EXPECT_FALSE(read(cut).first) << n;
  }
  // Scattered byte damage: fails or reads, never crashes.
  for (size_t at = 0; at < record.size(); at += 5) {
    std::vector<uint8_t> damaged = record;
    damaged[at] ^= 0xA5;
    read(damaged);
  }
  EXPECT_TRUE(hud_->GetRegistry().empty());
}

TEST_F(GuiEvents, RecordsThatWouldCloseACycleOrHoldAnEmptyEntryAreRefused) {
  // Hand-made records: control 1 lists control 2 as its child, and 2 lists
  // 1 (a back-reference) as its own child.
  auto controlRecord = [](Core::File& f, const std::function<void()>& children,
                          const std::function<void()>& parent) {
    Math::WriteVector2D(f, Point2D(0, 0));
    for (int i = 0; i < 4; ++i) GUI::WriteNRectangle(f, NRectangle());
    children();
    f.WriteInt32(0);  // pending removals
    parent();
    f.WriteUInt8(0);  // last added
    f.WriteUInt8(0);  // active child
    f.WriteString(Core::String("c"));
    f.WriteUInt8(0);  // cursor
    for (int i = 0; i < 2; ++i) Math::WriteColor(f, Math::Color(1, 1, 1, 1));
    f.WriteFloat(1);
    for (int i = 0; i < 5; ++i) f.WriteBool(true);
    f.WriteInt32(0);
    for (int i = 0; i < 3; ++i) f.WriteString(Core::String());
    f.WriteFloat(0);
    f.WriteInt32(2);
    f.WriteInt32(-1);
    f.WriteInt32(-1);
    f.WriteUInt8(0);  // user data
    f.WriteInt32(0);  // tab order
    f.WriteFloat(10);
    f.WriteFloat(10);
    Math::WriteVector2D(f, Point2D());
    for (int i = 0; i < 4; ++i) f.WriteBool(false);
    for (float v : {0.1f, 0.5f, 0.0f}) f.WriteFloat(v);
    f.WriteBool(true);
    f.WriteBool(false);
    Math::WriteVector2D(f, Point2D());
    f.WriteUInt8(0);  // child to front
  };
  auto reference = [](Core::File& f, int32_t id) {
    f.WriteUInt8(1);
    f.WriteString(Core::String("GUI::Control"));
    f.WriteInt32(id);
  };
  // A cycle through the children, a parent loop, and an empty child.
  for (int kind : {0, 1, 2}) {
    Core::MemoryFile f;
    reference(f, 1);
    controlRecord(
        f,
        [&] {
          f.WriteInt32(1);
          if (kind == 2) {
            f.WriteUInt8(0);
            return;
          }
          reference(f, 2);
          controlRecord(
              f,
              [&] {
                if (kind == 0) {
                  f.WriteInt32(1);
                  reference(f, 1);
                } else {
                  f.WriteInt32(0);
                }
              },
              [&] { reference(f, 1); });
        },
        [&] {
          if (kind == 1)
            reference(f, 2);
          else
            f.WriteUInt8(0);
        });
    Core::MemoryFile in(f.GetData(), f.GetSize());
    SmartPointer<Control> c(in.ReadObjectAs<Control>());
    EXPECT_TRUE(in.IsFailed()) << kind;
  }
}

// ---------------------------------------------------------------- scripts

class GuiScript : public GuiEvents {
 protected:
  void SetUp() override {
    GuiEvents::SetUp();
    ASSERT_TRUE(Script::OpenInterpreter());
    L = GetMasterLuaState();
    hud_->PushToScript(L);
    lua_setglobal(L, "hud");
  }
  void TearDown() override {
    Script::CloseInterpreter();
    GuiEvents::TearDown();
  }

  // Made by class name, as scripts and saved games make them, and handed
  // to the script as a global.
  template <class T>
  SmartPointer<T> Make(const char* className, const char* global) {
    SmartPointer<T> object(dynamic_cast<T*>(Core::ClassRegistry::CreateObject(className)));
    EXPECT_TRUE(object) << className;
    object->PushToScript(L);
    lua_setglobal(L, global);
    return object;
  }
  // The chunk's results joined by spaces through tostring, or "error: ...".
  std::string Run(const std::string& chunk) {
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
      out = std::string("error: ") + lua_tostring(L, -1);
    } else {
      for (int i = top + 1; i <= lua_gettop(L); ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out += (out.empty() ? "" : " ") + std::string(lua_tostring(L, -1));
        lua_pop(L, 1);
      }
    }
    lua_settop(L, top);
    return out;
  }
  // The method names a class's objects answer to.
  std::vector<std::string> Methods(const char* className) {
    std::vector<std::string> names;
    luaL_getmetatable(L, className);
    lua_getfield(L, -1, "__methods");
    for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) names.push_back(lua_tostring(L, -2));
    lua_pop(L, 2);
    std::sort(names.begin(), names.end());
    return names;
  }

  lua_State* L = nullptr;
};

TEST_F(GuiScript, AControlIsBuiltAndMovedFromAScript) {
  SmartPointer<Form> form = Make<Form>("GUI::Form", "form");
  SmartPointer<GUI::Button> button = Make<GUI::Button>("GUI::Button", "button");
  EventLog log;
  ASSERT_EQ(Run(R"(
    form:SetName("scripted")
    form:SetText("From a script")
    form:SetControlSize({ Width = 300, Height = 200 })
    form:SetPosition(100, 50)
    local size = CreateSize()
    size.Width, size.Height = 80, 30
    button:SetControlSize(size)
    button:SetName("ok")
    button:SetText("OK")
    button:SetPosition({ X = 10, Y = 20 })
    form:AddControl(button)
    hud:AddForm(form)
    form:SetPositionX(120)
  )"), "");
  ASSERT_EQ(hud_->FindForm("scripted"), form.Get());
  // Inside the borders (8 left, 8 bottom) of the moved form.
  EXPECT_EQ(button->GetRectangle().left, 120 + 8 + 10);
  EXPECT_EQ(button->GetRectangle().bottom, 50 + 8 + 20);
  EXPECT_EQ(button->GetSkinImage()->GetPosition().x, 138);
  EXPECT_EQ(Run("local b = hud:GetForm('scripted'):GetControl('ok') "
                "local r = b:GetRectangle() "
                "return b:GetParent():GetName(), b:GetText(), r:GetLeft(), r:GetTop(), r:IsInside(140, 80), "
                "b:GetControlSize().Width, b:GetPosition().Y, form:GetControlsCount()"),
            "scripted OK 138 108 true 80 20 2");
  // The close button is the form's first child; indexes truncate.
  EXPECT_EQ(Run("return form:GetControl(1.9):GetName(), form:GetControl('1'):GetName(), "
                "select('#', form:GetControl(2)), select('#', form:GetControl('none')), select('#', hud:GetForm(1))"),
            "ok ok 0 0 0");
  // Too few or wrongly typed arguments change nothing.
  EXPECT_EQ(Run("button:SetWidth() button:SetPosition('far') button:SetPosition(5) button:SetVisible() "
                "return button:GetWidth(), button:GetPositionX(), button:GetVisible()"),
            "80 10 true");

  // The scripted button answers the mouse.
  log.Watch(button.Get());
  MoveTo(150, 90);
  MoveTo(151, 90);
  ClickHere();
  EXPECT_EQ(log.Count("ok.click"), 1u);

  // Destroyed from the script: gone from the form at the next step, while
  // the script's handle still holds the control.
  ASSERT_EQ(Run("button:Destroy()"), "");
  Frame();
  Frame();
  EXPECT_EQ(form->FindControl("ok"), nullptr);
  EXPECT_EQ(Run("return select('#', button:GetParent()), button:GetName()"), "0 ok");
  ASSERT_EQ(Run("form:Close()"), "");
  Frame();
  Frame();
  EXPECT_EQ(hud_->FindForm("scripted"), nullptr);
}

TEST_F(GuiScript, EachClassAnswersItsOwnTable) {
  SmartPointer<Form> form = Make<Form>("GUI::Form", "form");
  SmartPointer<GUI::Button> button = Make<GUI::Button>("GUI::Button", "button");
  SmartPointer<RadioButton> radio = Make<RadioButton>("GUI::RadioButton", "radio");
  SmartPointer<RadioButton> other = Make<RadioButton>("GUI::RadioButton", "other");
  SmartPointer<Control> plain = Make<Control>("GUI::Control", "plain");

  struct Expect {
    const char* className;
    size_t count;
    std::vector<const char*> has, hasNot;
  };
  for (const Expect& e : std::vector<Expect>{
           {"Control", 45, {"UpdatePosition", "SetPosition"}, {"Close", "SetChecked"}},
           {"Form", 63, {"Close", "SetModal", "SetModulationColor", "SetEnabled"}, {"UpdatePosition", "SetChecked"}},
           {"Button", 45, {"UpdatePosition", "SetEnabled"}, {"Close", "SetChecked"}},
           {"RadioButton", 47, {"SetChecked", "GetChecked", "UpdatePosition"}, {"Close"}},
           {"HUD", 5, {"ShowCursor", "GetForm"}, {}},
           {"NRectangle", 19, {"Intersect", "LuaZeroize"}, {}},
       }) {
    const std::vector<std::string> names = Methods(e.className);
    EXPECT_EQ(names.size(), e.count) << e.className;
    for (const char* m : e.has) EXPECT_TRUE(std::binary_search(names.begin(), names.end(), m)) << e.className << m;
    for (const char* m : e.hasNot) EXPECT_FALSE(std::binary_search(names.begin(), names.end(), m)) << e.className << m;
  }

  // Subclass entries reach their class; the shared ones the virtual
  // operation (a radio button's skin image follows its position).
  ASSERT_EQ(Run(R"(
    form:SetName("main")
    form:AddControl(radio)
    form:AddControl(other)
    hud:AddForm(form)
    form:SetModal(true)
    form:SetCaptionHeight(10)
    form:SetInactiveModulationColor({ R = 1, G = 0, B = 0, A = 1 })
    radio:SetPosition(10, 20)
    other:SetChecked(true)
    radio:SetChecked(true)
    plain:SetUserData(form)
    form:SetOpacity(0.5)
    radio:SetOpacity(0.5)
  )"), "");
  EXPECT_TRUE(form->GetModal());
  EXPECT_EQ(hud_->GetModalForm(), form.Get());
  EXPECT_EQ(form->GetCloseButton()->GetWidth(), 8);
  EXPECT_EQ(form->GetInactiveModulationColor().G, 0);
  EXPECT_EQ(radio->GetPosition(), Point2D(10, 20));
  EXPECT_EQ(radio->GetSkinImage()->GetPosition().x, radio->GetAbsolutePosition().x);
  EXPECT_FALSE(other->GetChecked());
  EXPECT_EQ(Run("return radio:GetChecked(), other:GetChecked(), radio:GetOpacity(), plain:GetUserData():GetModal(), "
                "form:GetInactiveModulationColor().R, form:GetCaptionHeight(), hud:IsLoading()"),
            "true false 0.25 true 1 10 false");
  // A form's own method is not a button's; a script calling it so is told.
  EXPECT_NE(Run("form.Close(button)").find("needs an object of its class"), std::string::npos);
  // The HUD takes only forms.
  ASSERT_EQ(Run("hud:AddForm(plain) hud:ShowCursor(false)"), "");
  EXPECT_EQ(hud_->GetForms().size(), 1u);
  EXPECT_FALSE(hud_->IsCursorVisible());
  EXPECT_EQ(Run("hud:ShowCursor() return hud:IsCursorVisible(), hud:GetForm(0):GetName(), select('#', hud:GetForm(-1))"),
            "false main 0");

  // Rectangles handed out are copies the script owns.
  EXPECT_EQ(Run(R"(
    local a, b = radio:GetRectangle(), form:GetClientRectangle()
    local o = a:Intersect(a, b)
    a:Translate(1)
    local moved = a:GetLeft()
    a:Translate(1, 2)
    local size = a:GetSize()
    a:LuaZeroize()
    return o:GetWidth(), moved == radio:GetRectangle():GetLeft(), a:GetWidth(), size.Width, a:IsInside(0), a:IsValid()
  )"), "13 true 0 13 nil false");
  plain->SetUserData(nullptr);
}

TEST(GuiRegistration, EveryGuiClassIsMadeByItsName) {
  for (const char* name : {"GUI::Form", "GUI::Control", "GUI::Cursor", "GUI::CursorManager", "GUI::GuiImage",
                           "GUI::Button", "GUI::RadioButton"}) {
    SmartPointer<Core::Object> object(Core::ClassRegistry::CreateObject(name));
    ASSERT_TRUE(object) << name;
    EXPECT_STREQ(object->GetClassName(), name);
  }
}

}  // namespace
