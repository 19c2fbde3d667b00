// Framed windows that save what lies beneath them and give it back when they
// close: the frame, a header centred in its top line, an optional exploding
// open and a shadow cast to the right and below.
#pragma once

#include <string>
#include <vector>

#include "crt.h"

struct WindowColors {
  uint8_t Frame = 0x1F;
  uint8_t Header = 0x70;
  uint8_t Interior = 0x1F;
};

class Window {
 public:
  // Frame corners in screen positions. A rectangle that does not lie on the
  // screen, or is too small for a frame, cannot be displayed.
  Window(Crt& crt, int left, int top, int right, int bottom, FrameChars frame,
         WindowColors colors, std::string header);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void SetExplode(bool explode, int delayMs) { explode_ = explode; explodeDelay_ = delayMs; }
  void SetShadow(bool shadow, uint8_t attr) { shadow_ = shadow; shadowAttr_ = attr; }

  bool Fits() const;
  // Saves the cells beneath (and under the shadow), draws the window, makes
  // its interior the text window with the cursor at its top left and the
  // interior attribute. False, with nothing drawn, when it does not fit.
  bool Display();
  // Gives back the cells beneath and the text window, cursor and attribute
  // in force before Display.
  void Erase();
  bool Displayed() const { return displayed_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Right() const { return right_; }
  int Bottom() const { return bottom_; }

 private:
  void DrawBox(int left, int top, int right, int bottom);
  void DrawHeader();
  void DrawShadow();

  Crt& crt_;
  int left_, top_, right_, bottom_;
  FrameChars frame_;
  WindowColors colors_;
  std::string header_;
  bool explode_ = false;
  int explodeDelay_ = 0;
  bool shadow_ = false;
  uint8_t shadowAttr_ = 0x7F;

  bool displayed_ = false;
  int savedRight_ = 0, savedBottom_ = 0;  // the saved area, shadow included
  std::vector<Cell> beneath_;
  int oldLeft_ = 1, oldTop_ = 1, oldRight_ = 80, oldBottom_ = 25;
  int oldCursorColumn_ = 1, oldCursorRow_ = 1;
  uint8_t oldAttr_ = 0x07;
};
