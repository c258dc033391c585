#pragma once
// Signing in with an Apple ID: the provider and its request with scopes,
// the credentials the platform's sheet hands back, and the error codes of
// the authorization domain. Plain values; the sheet itself is the
// controller's (ASAuthorizationController.h).
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ASAuthorizationScope = std::string;
inline const ASAuthorizationScope ASAuthorizationScopeFullName = "full_name";
inline const ASAuthorizationScope ASAuthorizationScopeEmail = "email";

inline constexpr const char* ASAuthorizationErrorDomain = "com.apple.AuthenticationServices.AuthorizationError";
enum ASAuthorizationError : long {
  ASAuthorizationErrorUnknown = 1000,
  ASAuthorizationErrorCanceled = 1001,
  ASAuthorizationErrorInvalidResponse = 1002,
  ASAuthorizationErrorNotHandled = 1003,
  ASAuthorizationErrorFailed = 1004,
  ASAuthorizationErrorNotInteractive = 1005,
};

class ASAuthorizationProvider {
 public:
  virtual ~ASAuthorizationProvider() = default;
};

class ASAuthorizationRequest {
 public:
  explicit ASAuthorizationRequest(std::shared_ptr<ASAuthorizationProvider> provider) : provider_(std::move(provider)) {}
  virtual ~ASAuthorizationRequest() = default;
  const std::shared_ptr<ASAuthorizationProvider>& provider() const { return provider_; }

 private:
  std::shared_ptr<ASAuthorizationProvider> provider_;
};

class ASAuthorizationAppleIDRequest : public ASAuthorizationRequest {
 public:
  using ASAuthorizationRequest::ASAuthorizationRequest;
  // What the sheet asks the person to share, in the order given.
  const std::vector<ASAuthorizationScope>& requestedScopes() const { return scopes_; }
  void setRequestedScopes(std::vector<ASAuthorizationScope> scopes) { scopes_ = std::move(scopes); }
  // A user identifier already known, for a repeated sign-in ("" when none).
  const std::string& user() const { return user_; }
  void setUser(std::string user) { user_ = std::move(user); }
  const std::string& state() const { return state_; }
  void setState(std::string state) { state_ = std::move(state); }

 private:
  std::vector<ASAuthorizationScope> scopes_;
  std::string user_, state_;
};

class ASAuthorizationAppleIDProvider : public ASAuthorizationProvider,
                                       public std::enable_shared_from_this<ASAuthorizationAppleIDProvider> {
 public:
  static std::shared_ptr<ASAuthorizationAppleIDProvider> make() {
    return std::make_shared<ASAuthorizationAppleIDProvider>();
  }
  std::shared_ptr<ASAuthorizationAppleIDRequest> createRequest() {
    return std::make_shared<ASAuthorizationAppleIDRequest>(shared_from_this());
  }
};

// The parts of a person's name the sheet may share.
struct NSPersonNameComponents {
  std::string givenName, familyName;
};

class ASAuthorizationCredential {
 public:
  virtual ~ASAuthorizationCredential() = default;
};

enum ASUserDetectionStatus { ASUserDetectionStatusUnsupported, ASUserDetectionStatusUnknown, ASUserDetectionStatusLikelyReal };

class ASAuthorizationAppleIDCredential : public ASAuthorizationCredential {
 public:
  // `user` may be empty; the e-mail and name are absent when the person
  // shared none (or had shared them at an earlier sign-in).
  explicit ASAuthorizationAppleIDCredential(std::string user, std::optional<std::string> email = std::nullopt,
                                            std::optional<NSPersonNameComponents> fullName = std::nullopt)
      : user_(std::move(user)), email_(std::move(email)), fullName_(std::move(fullName)) {}
  const std::string& user() const { return user_; }
  const std::optional<std::string>& email() const { return email_; }
  const std::optional<NSPersonNameComponents>& fullName() const { return fullName_; }
  const std::vector<ASAuthorizationScope>& authorizedScopes() const { return scopes_; }
  void setAuthorizedScopes(std::vector<ASAuthorizationScope> scopes) { scopes_ = std::move(scopes); }
  const std::string& state() const { return state_; }
  void setState(std::string state) { state_ = std::move(state); }
  ASUserDetectionStatus realUserStatus() const { return realUserStatus_; }
  void setRealUserStatus(ASUserDetectionStatus s) { realUserStatus_ = s; }

 private:
  std::string user_;
  std::optional<std::string> email_;
  std::optional<NSPersonNameComponents> fullName_;
  std::vector<ASAuthorizationScope> scopes_;
  std::string state_;
  ASUserDetectionStatus realUserStatus_ = ASUserDetectionStatusUnknown;
};

// A saved password the sheet may offer in place of an Apple ID.
class ASPasswordCredential : public ASAuthorizationCredential {
 public:
  ASPasswordCredential(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  std::string user_, password_;
};

// A completed authorization: who answered and what they gave.
class ASAuthorization {
 public:
  ASAuthorization(std::shared_ptr<ASAuthorizationProvider> provider, std::shared_ptr<ASAuthorizationCredential> credential)
      : provider_(std::move(provider)), credential_(std::move(credential)) {}
  const std::shared_ptr<ASAuthorizationProvider>& provider() const { return provider_; }
  const std::shared_ptr<ASAuthorizationCredential>& credential() const { return credential_; }

 private:
  std::shared_ptr<ASAuthorizationProvider> provider_;
  std::shared_ptr<ASAuthorizationCredential> credential_;
};
