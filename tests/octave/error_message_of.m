function msg = error_message_of(f, nout)
  % The message of the error that f() raises when asked for nout outputs,
  % or '(no error)'.
  if nargin < 2
    nout = 1;
  end
  msg = '(no error)';
  try
    if nout == 0
      f();
    else
      out = cell(1, nout);
      [out{:}] = f();
    end
  catch err
    msg = err.message;
  end
end
