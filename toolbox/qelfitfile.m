%QELFITFILE  Save fits to a text file, or load them (used by QELSAVEFIT and QELLOADFIT).
%   QELFITFILE('save', FITS, FILE) writes the fits FITS (as QELFIT returns
%   them) to FILE; FITS = QELFITFILE('load', FILE) reads them back. Call
%   QELSAVEFIT and QELLOADFIT, which document the file.
%
%   See also QELSAVEFIT, QELLOADFIT.
