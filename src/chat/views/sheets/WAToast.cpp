#include "chat/views/sheets/WAToast.h"

WAToast::WAToast(QWidget *parent)
    : QWidget(parent)
{
}

void WAToast::setText(const std::optional<QString> &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}
