#include "core/catalog/Strings.h"

#include "core/catalog/XmlDocument.h"

namespace {

struct TMessageDefault
{
    const char* Key;
    QString* Variable;
    const char* Text;
};

// The message variables, their keys and English defaults, in the order of registration. The
// table is constant-initialised, so the variables below take their defaults from it.
constexpr TMessageDefault MessageDefaults[] = {
    {"EmptyCat", &EmptyCat, "Empty Category"},
    {"TimeLeft", &TimeLeft, "%d seconds"},
    {"TimeLeftOne", &TimeLeftOne, "1 second"},
    {"TestingRefresh", &TestingRefresh, "Checking..."},
    {"RefreshTitle", &RefreshTitle, "Refresh"},
    {"RefreshCaption", &RefreshCaption, "Enter value for refresh interval, in seconds"},
    {"NoWindow", &NoWindow, "No Window"},
    {"AviGenerated", &AviGenerated, "AVI Generation Complete"},
    {"StartText", &StartText, "Right click on this icon and select a webcam you want to watch."},
    {"StartTitle", &StartTitle, "First Launch of "},
    {"Refreshing", &Refreshing, "Refreshing "},
    {"NewCat", &NewCat, "New Category"},
    {"NewCam", &NewCam, "New Webcam"},
    {"ImportedCat", &ImportedCat, "Imported"},
    {"CamHint", &CamHint,
     "Name: %name%\r\n"
     "Url: %url%\r\n"
     "Email: %email%\r\n"
     "Homepage: %home%\r\n"
     "Last Updated: %date%"},
    {"Unknow", &Unknow, "Unknown"},
    {"OnlineText", &OnlineText, " (online)"},
    {"FailureHint", &FailureHint, "Last failure at %time%: %cause%"},
    {"FailNameNotFound", &FailNameNotFound, "name not found"},
    {"FailRefused", &FailRefused, "connection refused"},
    {"FailTimedOut", &FailTimedOut, "time-out"},
    {"FailRedirect", &FailRedirect, "redirected elsewhere, not followed"},
    {"FailTooLarge", &FailTooLarge, "image too large"},
    {"FailBroken", &FailBroken, "connection broken"},
    {"FailNotJpeg", &FailNotJpeg, "not a JPEG image"},
    {"FailImageTooLarge", &FailImageTooLarge,
     "picture too large to show (%size% pixels, more than 100 million)"},
    {"FailAddress", &FailAddress, "not an address to read: only http and https addresses are read"},
    {"FailProxyRefused", &FailProxyRefused, "the proxy %proxy% refused the connection"},
    {"FailProxyNotFound", &FailProxyNotFound, "the proxy's name %proxy% was not found"},
    {"StreamLive", &StreamLive, "live, %d fps"},
    {"ExportFailed", &ExportFailed, "The file %path% could not be written: %error%"},
    {"ImportRefused", &ImportRefused, "The file %path% was not imported: %reason%"},
    {"RefusedListTooLarge", &RefusedListTooLarge,
     "with it the webcam list would be larger than the settings file can hold."},
    {"RefusedLongText", &RefusedLongText,
     "a name or address in it is longer than %max% characters."},
    {"RefusedEntities", &RefusedEntities, "it declares XML entities, which are not accepted."},
    {"RefusedFileTooLarge", &RefusedFileTooLarge, "it is larger than 64 MiB."},
    {"RefusedUnreadable", &RefusedUnreadable, "it cannot be read (%error%)."},
    {"RefusedDamaged", &RefusedDamaged,
     "it is not a well-formed webcam or webcam list file (%error%)."},
    {"RefusedNotExchange", &RefusedNotExchange, "it holds neither a webcam nor a webcam list."},
    {"RefusedNoWebcam", &RefusedNoWebcam, "the webcam in it lacks a name or an address."},
    {"RefusedBadPath", &RefusedBadPath, "its category path is empty or deeper than %max% levels."},
    {"ImportDone", &ImportDone,
     "The file %path% was imported: %count% webcam(s) added to %where%."},
    {"ImportAlreadyIn", &ImportAlreadyIn, " %count% already there were left out."},
    {"TopLevelCams", &TopLevelCams, "(Top level)"},
    {"DeleteCamsAsk", &DeleteCamsAsk, "Remove these webcams from the list?\r\n\r\n%names%"},
    {"ImportListTitle", &ImportListTitle, "Import a List"},
    {"ImportListFilter", &ImportListFilter, "Webcam lists (*.cal *.cam)"},
    {"JpegFilesFilter", &JpegFilesFilter, "JPEG Image File (*.jpg *.jpeg *.JPG *.JPEG)"},
    {"JpegFileFilter", &JpegFileFilter, "JPEG File (*.jpg)"},
    {"AviFileFilter", &AviFileFilter, "AVI File (*.avi)"},
    {"CamInfoFilter", &CamInfoFilter, "Cam Info (*.cam)"},
    {"CamListFilter", &CamListFilter, "Cam List (*.cal)"},
    {"OptionsKeptAside", &OptionsKeptAside,
     "The settings file could not be read whole (%reason%). It is kept unchanged as %copy%; "
     "the program goes on with what could be read."},
    {"OptionsLeftAlone", &OptionsLeftAlone,
     "The settings file %path% could not be read whole (%reason%) and could not be moved aside. "
     "It is left unchanged: nothing is saved over it while the program runs."},
    {"IntervalRefused", &IntervalRefused,
     "\"%text%\" is no refresh interval: type a whole number of seconds, 0 to refresh always."},
    {"SaveImageFailed", &SaveImageFailed, "The image could not be saved to %path%: %reason%"},
    {"NotArchived", &NotArchived, "Not archived: %reason%"},
    {"ArchiveFailed", &ArchiveFailed, "The images of %name% are not archived in %path%: %reason%"},
    {"AviFramesDone", &AviFramesDone, "%done% of %total% frames"},
    {"AviTimeLeft", &AviTimeLeft, "%time% left"},
    {"AviFileWritten", &AviFileWritten, "%path%: %size%"},
    {"AviPicturesCut", &AviPicturesCut,
     "%count% picture(s) of another size were cut or padded at the top left."},
    {"AviPicturesFitted", &AviPicturesFitted,
     "%count% picture(s) of another size were fitted to the frame."},
    {"AviAlreadyListed", &AviAlreadyListed,
     "These files are on the list already and were not added again:\r\n\r\n%names%"},
    {"FailSignIn", &FailSignIn,
     "%status%: the webcam wants a user name and a password, or refused the ones given. Write "
     "them into its address in the list editor (Edit List...): http://user:password@host/..."},
    {"ExportNoCredentials", &ExportNoCredentials,
     "The file %path% was written without the user names and passwords that the addresses of "
     "%count% webcam(s) hold: it is meant for sharing."},
    {"FailRedirectLoop", &FailRedirectLoop,
     "too many redirects (more than 5): the address leads round in a loop"},
    {"FailCertSelfSigned", &FailCertSelfSigned,
     "the webcam's certificate is self-signed: the secure connection is not trusted"},
    {"FailCertExpired", &FailCertExpired,
     "the webcam's certificate has expired or is not valid yet (check the computer's date)"},
    {"FailCertName", &FailCertName,
     "the webcam's certificate is made out to another name than the host of its address"},
    {"FailCertUntrusted", &FailCertUntrusted,
     "the webcam's certificate is not trusted (verification error %code%)"},
    {"MovedHint", &MovedHint,
     "The webcam has moved for good to %url%: change its address in the list editor (Edit "
     "List...)."},
};

QString DefaultOf(const QString* variable)
{
    for (const TMessageDefault& message : MessageDefaults) {
        if (message.Variable == variable)
            return QString::fromLatin1(message.Text);
    }
    return QString();
}

} // namespace

QString EmptyCat = DefaultOf(&EmptyCat);
QString TimeLeft = DefaultOf(&TimeLeft);
QString TimeLeftOne = DefaultOf(&TimeLeftOne);
QString TestingRefresh = DefaultOf(&TestingRefresh);
QString RefreshTitle = DefaultOf(&RefreshTitle);
QString RefreshCaption = DefaultOf(&RefreshCaption);
QString NoWindow = DefaultOf(&NoWindow);
QString AviGenerated = DefaultOf(&AviGenerated);
QString StartText = DefaultOf(&StartText);
QString StartTitle = DefaultOf(&StartTitle);
QString Refreshing = DefaultOf(&Refreshing);
QString NewCat = DefaultOf(&NewCat);
QString NewCam = DefaultOf(&NewCam);
QString ImportedCat = DefaultOf(&ImportedCat);
QString CamHint = DefaultOf(&CamHint);
QString Unknow = DefaultOf(&Unknow);
QString OnlineText = DefaultOf(&OnlineText);
QString FailureHint = DefaultOf(&FailureHint);
QString FailNameNotFound = DefaultOf(&FailNameNotFound);
QString FailRefused = DefaultOf(&FailRefused);
QString FailTimedOut = DefaultOf(&FailTimedOut);
QString FailRedirect = DefaultOf(&FailRedirect);
QString FailTooLarge = DefaultOf(&FailTooLarge);
QString FailBroken = DefaultOf(&FailBroken);
QString FailNotJpeg = DefaultOf(&FailNotJpeg);
QString FailImageTooLarge = DefaultOf(&FailImageTooLarge);
QString FailAddress = DefaultOf(&FailAddress);
QString FailProxyRefused = DefaultOf(&FailProxyRefused);
QString FailProxyNotFound = DefaultOf(&FailProxyNotFound);
QString StreamLive = DefaultOf(&StreamLive);
QString ExportFailed = DefaultOf(&ExportFailed);
QString ImportRefused = DefaultOf(&ImportRefused);
QString RefusedListTooLarge = DefaultOf(&RefusedListTooLarge);
QString RefusedLongText = DefaultOf(&RefusedLongText);
QString RefusedEntities = DefaultOf(&RefusedEntities);
QString RefusedFileTooLarge = DefaultOf(&RefusedFileTooLarge);
QString RefusedUnreadable = DefaultOf(&RefusedUnreadable);
QString RefusedDamaged = DefaultOf(&RefusedDamaged);
QString RefusedNotExchange = DefaultOf(&RefusedNotExchange);
QString RefusedNoWebcam = DefaultOf(&RefusedNoWebcam);
QString RefusedBadPath = DefaultOf(&RefusedBadPath);
QString ImportDone = DefaultOf(&ImportDone);
QString ImportAlreadyIn = DefaultOf(&ImportAlreadyIn);
QString TopLevelCams = DefaultOf(&TopLevelCams);
QString DeleteCamsAsk = DefaultOf(&DeleteCamsAsk);
QString ImportListTitle = DefaultOf(&ImportListTitle);
QString ImportListFilter = DefaultOf(&ImportListFilter);
QString JpegFilesFilter = DefaultOf(&JpegFilesFilter);
QString JpegFileFilter = DefaultOf(&JpegFileFilter);
QString AviFileFilter = DefaultOf(&AviFileFilter);
QString CamInfoFilter = DefaultOf(&CamInfoFilter);
QString CamListFilter = DefaultOf(&CamListFilter);
QString OptionsKeptAside = DefaultOf(&OptionsKeptAside);
QString OptionsLeftAlone = DefaultOf(&OptionsLeftAlone);
QString IntervalRefused = DefaultOf(&IntervalRefused);
QString SaveImageFailed = DefaultOf(&SaveImageFailed);
QString NotArchived = DefaultOf(&NotArchived);
QString ArchiveFailed = DefaultOf(&ArchiveFailed);
QString AviFramesDone = DefaultOf(&AviFramesDone);
QString AviTimeLeft = DefaultOf(&AviTimeLeft);
QString AviFileWritten = DefaultOf(&AviFileWritten);
QString AviPicturesCut = DefaultOf(&AviPicturesCut);
QString AviPicturesFitted = DefaultOf(&AviPicturesFitted);
QString AviAlreadyListed = DefaultOf(&AviAlreadyListed);
QString FailSignIn = DefaultOf(&FailSignIn);
QString ExportNoCredentials = DefaultOf(&ExportNoCredentials);
QString FailRedirectLoop = DefaultOf(&FailRedirectLoop);
QString FailCertSelfSigned = DefaultOf(&FailCertSelfSigned);
QString FailCertExpired = DefaultOf(&FailCertExpired);
QString FailCertName = DefaultOf(&FailCertName);
QString FailCertUntrusted = DefaultOf(&FailCertUntrusted);
QString MovedHint = DefaultOf(&MovedHint);

void TVariables::RegisterVariable(const QString& key, QString* variable)
{
    entries_.push_back({key, variable});
}

QString* TVariables::Find(const QString& key) const
{
    for (const TEntry& entry : entries_) {
        if (entry.Key.compare(key, Qt::CaseInsensitive) == 0)
            return entry.Variable;
    }
    return nullptr;
}

bool TVariables::SetValue(const QString& key, const QString& value)
{
    QString* variable = Find(key);
    if (!variable)
        return false;
    QString text = value;
    text.replace(QStringLiteral("\\n"), MessageLineBreak);
    *variable = text;
    return true;
}

int TVariables::LoadFromXml(const TXmlElement& element)
{
    int set = 0;
    for (const auto& child : element.Children()) {
        const TXmlAttribute* key = child->FindAttribute(u"Name");
        if (key && SetValue(key->Value, child->Attribute(u"Value")))
            ++set;
    }
    return set;
}

QStringList TVariables::Keys() const
{
    QStringList keys;
    for (const TEntry& entry : entries_)
        keys.append(entry.Key);
    return keys;
}

void RegisterMessageVariables(TVariables& variables)
{
    for (const TMessageDefault& message : MessageDefaults)
        variables.RegisterVariable(QString::fromLatin1(message.Key), message.Variable);
}

void RestoreMessageDefaults()
{
    for (const TMessageDefault& message : MessageDefaults)
        *message.Variable = QString::fromLatin1(message.Text);
}
