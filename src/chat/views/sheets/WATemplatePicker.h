#pragma once

#include "chat/views/WAChatScreenServices.h"

#include <QDialog>

#include <functional>

class WAChatViewModel;

// The sheet that sends an approved template, with its variables filled in.
class WATemplatePicker final : public QDialog {
    Q_OBJECT

public:
    WATemplatePicker(WAChatViewModel &vm, const WAChatScreenServices &services, std::function<void()> onDone,
                     QWidget *parent = nullptr);

private:
    WAChatViewModel &m_vm;
    WAChatScreenServices m_services;
    std::function<void()> m_onDone;
};
