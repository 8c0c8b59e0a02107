%QELFITFILE  Save fits to a text file, or load them (used by QELSAVEFIT and QELLOADFIT).
%   QELFITFILE('save', FITS, FILE) writes the fits FITS (as QELFIT returns
%   them) to FILE; FITS = QELFITFILE('load', FILE) reads them back. Call
%   QELSAVEFIT and QELLOADFIT, which document the file.
%   D = QELFITFILE('digest', TRIALS, PARTICIPANT) is the trials_digest of
%   that participant's trials (QELGOF checks the fits' trials with it).
%
%   See also QELSAVEFIT, QELLOADFIT.
