// Callbacks the host runs after it redraws the viewports.
#pragma once

class Interface;

class RedrawViewsCallback {
public:
  virtual ~RedrawViewsCallback() = default;
  virtual void proc(Interface* ip) = 0;
};
