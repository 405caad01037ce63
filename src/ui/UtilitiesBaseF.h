// The base of the tool's main window: joins the suite when created (controller check, the
// "window is up" command, registration, status bar), routes status-bar panel clicks, runs the
// shell's activation, and tells the controller when the window goes.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <string>

#include "ui/vx_statusbar.h"

class QMenu;

namespace vx {

class TFormUtilitiesBase : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFormUtilitiesBase(QWidget* parent = nullptr);
  ~TFormUtilitiesBase() override;

  TVXStatusBar* AdvOfficeStatusBar1 = nullptr;
  // The form's pop-up menu: shown on a right click that no control of the form takes.
  QPointer<QMenu> PopupMenu;

  bool SetOverallPanelPosition(int Value);
  bool SetThisPanelPosition(int Value);
  void ResetProgressPanels(bool HideStop);

  // The application became active (bound at creation for the program's life).
  virtual void AppActivate() {}
  // After a change of screen resolution: the application font again.
  virtual void CorrigeFormScreenRes();
  // The style change: the style chosen in the settings becomes the current one and the menu,
  // the registered forms and this form follow it.
  virtual void MudancaDeEstilo();
  // The settings file of this window: the user's folder + the program's name + ".ini".
  virtual std::string TheIniName() const;
  virtual QWidget* GetChildForm() { return this; }
  virtual void StatusPanelClick(int PanelIndex) {}
  virtual void StatusPanelDblClick(int PanelIndex) {}
  virtual void StatusPanelRightClick(int PanelIndex) {}
  virtual void SetStylerRegistered(bool Register) {}
  virtual void SetupStatusBarEvents();
  virtual void RefreshFromSettings(int ATag) {}

 protected:
  // The creation steps that need the derived window in place (called by its constructor).
  void FormCreate();
  void FormShowBase();
  void changeEvent(QEvent* e) override;  // activation runs the shell's ActivateMainForm
  void contextMenuEvent(QContextMenuEvent* e) override;
  void FormActivate();
  // The destruction steps of the base, run once by the derived window's destructor.
  void DestroyBase();

 private:
  bool destroyed_ = false;
};

}  // namespace vx
