#include "PopoverRig.h"

#include "library/MacSyncCoordinator.h"

namespace corvandle::test {

CoordinatorOnFakes::Setup rigSetup(bool signedIn, bool withTeams)
{
    CoordinatorOnFakes::Setup setup;
    setup.signedIn = signedIn;
    setup.account.email = QStringLiteral("ada@example.com");
    setup.account.teams.clear();
    if (withTeams)
        setup.account.teams = {{QStringLiteral("t1"), QStringLiteral("Design"),
                                {{QStringLiteral("f1"), QStringLiteral("Drafts")},
                                 {QStringLiteral("f2"), QStringLiteral("Reviews")}}},
                               {QStringLiteral("t2"), QStringLiteral("Sales"), {}}};
    return setup;
}

PopoverRig::PopoverRig(QObject* parent)
    : QObject(parent)
{
}

namespace {

// Keeps the model and its coordinator until the deletions queued before them
// have run: a Quick test destroys its temporary objects (the rig, then the view
// made from its model) through the event loop, and the view must go first.
class LateRelease : public QObject {
public:
    LateRelease(std::unique_ptr<CoordinatorOnFakes> rig, ui::PopoverModel* popover)
        : m_rig(std::move(rig))
        , m_popover(popover)
    {
    }
    ~LateRelease() override { delete m_popover; }

private:
    std::unique_ptr<CoordinatorOnFakes> m_rig;
    ui::PopoverModel* m_popover;
};

} // namespace

PopoverRig::~PopoverRig()
{
    (new LateRelease(std::move(m_rig), m_popover))->deleteLater();
}

void PopoverRig::componentComplete()
{
    build(rigSetup(m_signedIn, m_withTeams));
}

void PopoverRig::build(const CoordinatorOnFakes::Setup& setup)
{
    delete m_popover;
    m_popover = nullptr;
    m_rig.reset();
    m_rig = std::make_unique<CoordinatorOnFakes>();
    m_rig->make(setup);
    m_popover = new ui::PopoverModel(m_rig->coordinator());
    emit built();
}

QString PopoverRig::selectedFolderID()
{
    return m_rig->coordinator().selectedTeamFolderID().value_or(QString());
}

int PopoverRig::recordings()
{
    return static_cast<int>(m_rig->coordinator().syncCoordinator().recordings().size());
}

QString PopoverRig::lastRecordingTitle()
{
    const auto& items = m_rig->coordinator().syncCoordinator().recordings();
    return items.isEmpty() ? QString() : items.first().title;
}

} // namespace corvandle::test
